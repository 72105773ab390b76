// The message tables and their loading.
#include "Updrift/Messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/Locale.h"
#include "Platform/Resource.h"
#include "Platform/Sync.h"

namespace {

// Each table is indexed directly by message id, so slot 0 and slot 22 hold null; RawMessage turns
// those, and any id outside 1..31, into null, which LoadMessageIn turns into an empty text.
constexpr int kMessageCount = 32;  // ids 1..31; 22 is unused
using Table = const char* const[kMessageCount];

// The neutral table.
Table kEnglish = {
    nullptr,
    "#APPNAME Patch",
    "#APPNAME is not installed on your computer or installation is corrupted.",
    "Your #APPNAME version (%s) is not supported by this patch (%s).",
    "#APPNAME patch %s has been already applied.",
    "The version of #APPNAME (%s) \nis more recent than this patch version (%s).",
    "#APPNAME patch %s has been applied successfully.",
    "Patch cannot continue. The disk %s is almost full.",
    "#APPNAME addon installed: %s.",
    "Some error occurred during patch installation.\r\nPatch file is probably dammaged. You may need to download it "
    "again.\r\nError in file %s, phase %d.",
    "File %s is missing.",
    "Verifying #APPNAME, version %d.%02d...",
    "Error found in file %s (%08x!=%08x)",
    "Warning: No CRC information about version %d.%02d.",
    "One or more files in game instalation are modified or dammaged.\r\nReinstall game from original CD disc and try "
    "again.\r\n",
    "Note: No CRC information about file %s, version %d.%02d.",
    "#APPNAME: Updating version %s to version %s...",
    "#APPNAME: Installing addon %s.",
    "Checking file %s",
    "Game version %d.%02d required.\r\nYour current version is %d.%02d.",
    "Warning: Error found in file %s (%08x!=%08x)",
    "Error found in file %s",
    nullptr,
    "Update %s cannot be applied, error %s",
    "%s",
    "This application will update #APPNAME to version #VERSION.\nIt may take a long time to complete. There is no "
    "way to interrupt the updating process.\nTo uninstall the patch, you need to uninstall whole game and install it "
    "again.",
    "Do you want to continue?",
    "Please be patient. This update may appear to take a long time to complete. It is updating and installing very "
    "large data.",
    "You have no access rights to install the application.",
    "Wait a moment...",
    "Error found in file %s",
    "#APPNAME: Updating to version %s...",
};

// Every translation must keep the entry order of the neutral table and, inside each entry, the
// same printf conversions in the same order, because FormatMessageText passes the same arguments
// whatever language was loaded; swapping a %s and a %d would misread them.
Table kCzech = {
    nullptr,
    "Záplata #APPNAME",
    "#APPNAME není v počítači nainstalován nebo je instalace poškozená.",
    "Vaše verze #APPNAME (%s) není touto záplatou (%s) podporována.",
    "Záplata %s pro #APPNAME již byla nainstalována.",
    "Verze #APPNAME (%s) \nje novější než verze této záplaty (%s).",
    "Záplata %s pro #APPNAME byla úspěšně nainstalována.",
    "Záplata nemůže pokračovat. Disk %s je téměř plný.",
    "Rozšíření #APPNAME nainstalováno: %s.",
    "Při instalaci záplaty došlo k chybě.\r\nSoubor záplaty je pravděpodobně poškozený. Možná jej budete muset "
    "stáhnout znovu.\r\nChyba v souboru %s, fáze %d.",
    "Soubor %s chybí.",
    "Kontrola #APPNAME, verze %d.%02d...",
    "Chyba v souboru %s (%08x!=%08x)",
    "Varování: Chybí informace CRC pro verzi %d.%02d.",
    "Jeden nebo více souborů instalace hry je změněno nebo poškozeno.\r\nNainstalujte hru znovu z originálního CD a "
    "zkuste to znovu.\r\n",
    "Poznámka: Chybí informace CRC o souboru %s, verze %d.%02d.",
    "#APPNAME: Aktualizace verze %s na verzi %s...",
    "#APPNAME: Instalace rozšíření %s.",
    "Kontrola souboru %s",
    "Je vyžadována verze hry %d.%02d.\r\nVaše současná verze je %d.%02d.",
    "Varování: Chyba v souboru %s (%08x!=%08x)",
    "Chyba v souboru %s",
    nullptr,
    "Aktualizaci %s nelze použít, chyba %s",
    "%s",
    "Tato aplikace aktualizuje #APPNAME na verzi #VERSION.\nMůže to trvat dlouho. Aktualizaci nelze přerušit.\n"
    "Chcete-li záplatu odinstalovat, musíte odinstalovat celou hru a znovu ji nainstalovat.",
    "Chcete pokračovat?",
    "Buďte prosím trpěliví. Tato aktualizace může trvat dlouho, protože aktualizuje a instaluje velké množství dat.",
    "Nemáte oprávnění k instalaci aplikace.",
    "Okamžik prosím...",
    "Chyba v souboru %s",
    "#APPNAME: Aktualizace na verzi %s...",
};

// Adjacent string literals join into one entry, so a long text split over lines still fills a
// single slot; a table with fewer than kMessageCount entries leaves its last slots null, which
// load as empty texts, and one with more does not compile.
Table kGerman = {
    nullptr,
    "#APPNAME-Patch",
    "#APPNAME ist auf diesem Computer nicht installiert oder die Installation ist beschädigt.",
    "Ihre #APPNAME-Version (%s) wird von diesem Patch (%s) nicht unterstützt.",
    "#APPNAME-Patch %s wurde bereits installiert.",
    "Die Version von #APPNAME (%s) \nist neuer als die Version dieses Patches (%s).",
    "#APPNAME-Patch %s wurde erfolgreich installiert.",
    "Der Patch kann nicht fortfahren. Das Laufwerk %s ist fast voll.",
    "#APPNAME-Erweiterung installiert: %s.",
    "Bei der Installation des Patches ist ein Fehler aufgetreten.\r\nDie Patch-Datei ist wahrscheinlich beschädigt. "
    "Laden Sie sie gegebenenfalls erneut herunter.\r\nFehler in Datei %s, Phase %d.",
    "Die Datei %s fehlt.",
    "#APPNAME, Version %d.%02d wird überprüft...",
    "Fehler in Datei %s gefunden (%08x!=%08x)",
    "Warnung: Keine CRC-Informationen zu Version %d.%02d.",
    "Eine oder mehrere Dateien der Spielinstallation sind verändert oder beschädigt.\r\nInstallieren Sie das Spiel "
    "erneut von der Original-CD und versuchen Sie es noch einmal.\r\n",
    "Hinweis: Keine CRC-Informationen zu Datei %s, Version %d.%02d.",
    "#APPNAME: Version %s wird auf Version %s aktualisiert...",
    "#APPNAME: Erweiterung %s wird installiert.",
    "Datei %s wird überprüft",
    "Spielversion %d.%02d erforderlich.\r\nIhre aktuelle Version ist %d.%02d.",
    "Warnung: Fehler in Datei %s gefunden (%08x!=%08x)",
    "Fehler in Datei %s gefunden",
    nullptr,
    "Update %s kann nicht angewendet werden, Fehler %s",
    "%s",
    "Dieses Programm aktualisiert #APPNAME auf Version #VERSION.\nDas kann lange dauern. Die Aktualisierung lässt "
    "sich nicht unterbrechen.\nUm den Patch zu entfernen, müssen Sie das ganze Spiel deinstallieren und neu "
    "installieren.",
    "Möchten Sie fortfahren?",
    "Bitte haben Sie Geduld. Diese Aktualisierung kann lange dauern, da sehr große Datenmengen aktualisiert und "
    "installiert werden.",
    "Sie haben keine Berechtigung, die Anwendung zu installieren.",
    "Einen Moment bitte...",
    "Fehler in Datei %s gefunden",
    "#APPNAME: Aktualisierung auf Version %s...",
};

// The #APPNAME and #VERSION markers stay untranslated in every table, because LoadMessageIn
// replaces them after loading whatever language the text is in.
Table kFrench = {
    nullptr,
    "Patch #APPNAME",
    "#APPNAME n'est pas installé sur votre ordinateur ou son installation est endommagée.",
    "Votre version de #APPNAME (%s) n'est pas prise en charge par ce patch (%s).",
    "Le patch %s de #APPNAME a déjà été appliqué.",
    "La version de #APPNAME (%s) \nest plus récente que la version de ce patch (%s).",
    "Le patch %s de #APPNAME a été appliqué avec succès.",
    "Le patch ne peut pas continuer. Le disque %s est presque plein.",
    "Extension de #APPNAME installée : %s.",
    "Une erreur s'est produite pendant l'installation du patch.\r\nLe fichier du patch est probablement endommagé. "
    "Vous devrez peut-être le télécharger à nouveau.\r\nErreur dans le fichier %s, phase %d.",
    "Le fichier %s est manquant.",
    "Vérification de #APPNAME, version %d.%02d...",
    "Erreur trouvée dans le fichier %s (%08x!=%08x)",
    "Avertissement : aucune information CRC pour la version %d.%02d.",
    "Un ou plusieurs fichiers de l'installation du jeu sont modifiés ou endommagés.\r\nRéinstallez le jeu depuis le "
    "CD d'origine et réessayez.\r\n",
    "Remarque : aucune information CRC pour le fichier %s, version %d.%02d.",
    "#APPNAME : mise à jour de la version %s vers la version %s...",
    "#APPNAME : installation de l'extension %s.",
    "Vérification du fichier %s",
    "La version %d.%02d du jeu est requise.\r\nVotre version actuelle est %d.%02d.",
    "Avertissement : erreur trouvée dans le fichier %s (%08x!=%08x)",
    "Erreur trouvée dans le fichier %s",
    nullptr,
    "La mise à jour %s ne peut pas être appliquée, erreur %s",
    "%s",
    "Cette application va mettre à jour #APPNAME vers la version #VERSION.\nCela peut prendre beaucoup de temps. La "
    "mise à jour ne peut pas être interrompue.\nPour désinstaller le patch, vous devez désinstaller tout le jeu et "
    "le réinstaller.",
    "Voulez-vous continuer ?",
    "Veuillez patienter. Cette mise à jour peut sembler longue : elle met à jour et installe de très grandes "
    "quantités de données.",
    "Vous n'avez pas les droits nécessaires pour installer l'application.",
    "Un instant...",
    "Erreur trouvée dans le fichier %s",
    "#APPNAME : mise à jour vers la version %s...",
};

Table kItalian = {
    nullptr,
    "Patch di #APPNAME",
    "#APPNAME non è installato sul computer oppure l'installazione è danneggiata.",
    "La versione di #APPNAME (%s) non è supportata da questa patch (%s).",
    "La patch %s di #APPNAME è già stata applicata.",
    "La versione di #APPNAME (%s) \nè più recente della versione di questa patch (%s).",
    "La patch %s di #APPNAME è stata applicata correttamente.",
    "Impossibile continuare. Il disco %s è quasi pieno.",
    "Espansione di #APPNAME installata: %s.",
    "Si è verificato un errore durante l'installazione della patch.\r\nIl file della patch è probabilmente "
    "danneggiato. Potrebbe essere necessario scaricarlo di nuovo.\r\nErrore nel file %s, fase %d.",
    "Il file %s è mancante.",
    "Verifica di #APPNAME, versione %d.%02d...",
    "Errore trovato nel file %s (%08x!=%08x)",
    "Attenzione: nessuna informazione CRC per la versione %d.%02d.",
    "Uno o più file dell'installazione del gioco sono modificati o danneggiati.\r\nReinstallare il gioco dal CD "
    "originale e riprovare.\r\n",
    "Nota: nessuna informazione CRC per il file %s, versione %d.%02d.",
    "#APPNAME: aggiornamento dalla versione %s alla versione %s...",
    "#APPNAME: installazione dell'espansione %s.",
    "Controllo del file %s",
    "È richiesta la versione %d.%02d del gioco.\r\nLa versione attuale è %d.%02d.",
    "Attenzione: errore trovato nel file %s (%08x!=%08x)",
    "Errore trovato nel file %s",
    nullptr,
    "Impossibile applicare l'aggiornamento %s, errore %s",
    "%s",
    "Questa applicazione aggiornerà #APPNAME alla versione #VERSION.\nL'operazione può richiedere molto tempo e non "
    "può essere interrotta.\nPer disinstallare la patch è necessario disinstallare l'intero gioco e installarlo di "
    "nuovo.",
    "Continuare?",
    "Attendere. L'aggiornamento può richiedere molto tempo perché aggiorna e installa una grande quantità di dati.",
    "Non si dispone dei diritti necessari per installare l'applicazione.",
    "Attendere prego...",
    "Errore trovato nel file %s",
    "#APPNAME: aggiornamento alla versione %s...",
};

Table kSpanish = {
    nullptr,
    "Parche de #APPNAME",
    "#APPNAME no está instalado en el equipo o la instalación está dañada.",
    "Su versión de #APPNAME (%s) no es compatible con este parche (%s).",
    "El parche %s de #APPNAME ya se ha aplicado.",
    "La versión de #APPNAME (%s) \nes más reciente que la versión de este parche (%s).",
    "El parche %s de #APPNAME se ha aplicado correctamente.",
    "El parche no puede continuar. El disco %s está casi lleno.",
    "Expansión de #APPNAME instalada: %s.",
    "Se produjo un error durante la instalación del parche.\r\nEs probable que el archivo del parche esté dañado. "
    "Puede que tenga que descargarlo de nuevo.\r\nError en el archivo %s, fase %d.",
    "Falta el archivo %s.",
    "Comprobando #APPNAME, versión %d.%02d...",
    "Error en el archivo %s (%08x!=%08x)",
    "Advertencia: no hay información CRC de la versión %d.%02d.",
    "Uno o varios archivos de la instalación del juego están modificados o dañados.\r\nVuelva a instalar el juego "
    "desde el CD original e inténtelo de nuevo.\r\n",
    "Nota: no hay información CRC del archivo %s, versión %d.%02d.",
    "#APPNAME: actualizando la versión %s a la versión %s...",
    "#APPNAME: instalando la expansión %s.",
    "Comprobando el archivo %s",
    "Se requiere la versión %d.%02d del juego.\r\nSu versión actual es %d.%02d.",
    "Advertencia: error en el archivo %s (%08x!=%08x)",
    "Error en el archivo %s",
    nullptr,
    "No se puede aplicar la actualización %s, error %s",
    "%s",
    "Esta aplicación actualizará #APPNAME a la versión #VERSION.\nPuede tardar mucho tiempo. El proceso de "
    "actualización no se puede interrumpir.\nPara desinstalar el parche, debe desinstalar todo el juego y volver a "
    "instalarlo.",
    "¿Desea continuar?",
    "Tenga paciencia. Esta actualización puede tardar mucho porque actualiza e instala una gran cantidad de datos.",
    "No tiene permisos para instalar la aplicación.",
    "Espere un momento...",
    "Error en el archivo %s",
    "#APPNAME: actualizando a la versión %s...",
};

// Searched in order by RawMessage; only an exact match on the language id selects a table, so any
// id not listed here, language 0 included, falls back to kEnglish.
const struct {
  uint16_t language;
  const char* const* texts;
} kTables[] = {
    {kLanguageCzech, kCzech},     {kLanguageGerman, kGerman},   {kLanguageFrench, kFrench},
    {kLanguageItalian, kItalian}, {kLanguageSpanish, kSpanish},
};

// One instance is shared by every load; its mutex guards both strings so a setter cannot change
// them while a load is substituting them.
struct Substitutions {
  Platform::Mutex lock;
  std::string appName = "Vanterra Interactive";
  std::string version = "9.99";
};
Substitutions& Texts() {
  // The object is never destroyed, so a load during static destruction still finds it.
  static Substitutions* texts = new Substitutions;  // used until the process ends
  return *texts;
}

// The table of exactly this language, else the neutral one.
const char* RawMessage(uint16_t language, int id) {
  // The range check keeps the index inside the 32-slot tables; the chosen slot itself is not
  // checked, so id 22 gives null from either branch.
  if (id <= 0 || id >= kMessageCount) return nullptr;
  for (const auto& t : kTables)
    if (t.language == language) return t.texts[id];
  return kEnglish[id];
}

// Length of the longest prefix of `text` up to `limit` bytes that does not
// end inside a UTF-8 character.
size_t WholeCharacters(const std::string& text, size_t limit) {
  // Example: "aé" is the bytes 61 C3 A9; with limit 2 the byte at index 2 is a continuation byte,
  // so n steps back to 1 and only "a" is kept.
  if (text.size() <= limit) return text.size();
  size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Removes a last character that a byte limit cut short.
void DropCutCharacter(std::string* text) {
  // Walks back over continuation bytes to the lead byte of the last character, then reads from
  // that lead byte how many bytes the character needs.
  size_t lead = text->size();
  while (lead > 0 && (static_cast<unsigned char>((*text)[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return;
  unsigned char c = static_cast<unsigned char>((*text)[--lead]);
  // Example: "ab" followed by a lone C3 byte: lead stops at index 2, C3 asks for 2 bytes, 2 + 2 >
  // 3, so the text shrinks to "ab"; text made only of continuation bytes is left as it is.
  size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (lead + length > text->size()) text->resize(lead);
}

// Replaces occurrences of `placeholder` left to right while keeping the result within `limit`
// bytes, never ending inside a character.
void ReplaceAll(std::string* text, const char* placeholder, const std::string& value, size_t limit) {
  const size_t length = strlen(placeholder);
  // Each next search starts after the inserted value, so a value that itself contains the
  // placeholder is not expanded again and the loop always ends.
  for (size_t at = text->find(placeholder); at != std::string::npos; at = text->find(placeholder, at)) {
    text->replace(at, length, value);
    at += value.size();
    // The first replacement that pushes the text past `limit` trims it on a character boundary and
    // ends the work for this placeholder.
    if (text->size() > limit) {
      text->resize(WholeCharacters(*text, limit));
      return;
    }
  }
}

}  // namespace

void SetMessageAppName(const char* name) {
  if (!name || !*name) return;
  Platform::MutexLock lock(Texts().lock);
  Texts().appName = name;
}

void SetMessageVersion(const char* version) {
  Platform::MutexLock lock(Texts().lock);
  // Null is stored as an empty text, so #VERSION then vanishes from loaded messages; an empty
  // version is accepted, unlike an empty app name.
  Texts().version = version ? version : "";
}

size_t LoadMessageIn(uint16_t language, int id, char* buffer, size_t size) {
  // With no room even for the terminator, nothing at all is written to buffer.
  if (size == 0) return 0;
  // The program's string-table resources, made from these tables, are
  // what translators edit; without them the tables serve.
  std::string text;
  // Ids outside 1..31 skip the resource lookup; valid ids try the requested language, then
  // language 0, and only then the compiled table.
  if (id <= 0 || id >= kMessageCount ||
      (!Platform::LoadStringResource(language, id, &text) && !Platform::LoadStringResource(0, id, &text))) {
    const char* raw = RawMessage(language, id);
    // A null entry, as for id 22 or an unknown id, loads as an empty text.
    text = raw ? raw : "";
  }
  // One byte is kept back for the terminator: a size of 8 allows 7 bytes of text.
  const size_t limit = size - 1;
  // Trimming before substitution bounds the text the replacements work on; ReplaceAll trims again
  // whenever a longer name or version overflows.
  text.resize(WholeCharacters(text, limit));
  {
    // One lock covers both replacements, so a message never mixes a name and a version from
    // different setter calls.
    Platform::MutexLock lock(Texts().lock);
    ReplaceAll(&text, "#APPNAME", Texts().appName, limit);
    ReplaceAll(&text, "#VERSION", Texts().version, limit);
  }
  // The text is at most size - 1 bytes here, so the copy with its terminator fits the buffer.
  memcpy(buffer, text.c_str(), text.size() + 1);
  return text.size();
}

// Reads the compiled table only: no string resources are consulted and no placeholder is replaced.
const char* CompiledMessage(uint16_t language, int id) { return RawMessage(language, id); }

size_t LoadMessage(int id, char* buffer, size_t size) {
  // The language is the user's default language id, so the same id can load different texts on
  // different machines.
  return LoadMessageIn(Platform::UserDefaultLanguageId(), id, buffer, size);
}

std::string FormatMessageTextV(size_t loadSize, size_t formatSize, int id, va_list args) {
  // The buffer has loadSize bytes; resizing to the returned length drops the unused bytes and the
  // copied terminator, so format holds exactly the message.
  std::string format(loadSize, '\0');
  format.resize(LoadMessage(id, format.data(), loadSize));
  std::string out(formatSize, '\0');
  // vsnprintf writes at most formatSize - 1 bytes plus a terminator and returns the length the
  // full result would have had.
  int n = vsnprintf(out.data(), formatSize, format.c_str(), args);
  // A negative return means a formatting error and gives an empty result; otherwise strlen finds
  // where the written text ends inside the fixed-size buffer.
  out.resize(n < 0 ? 0 : strlen(out.c_str()));
  // A return of formatSize or more means the output was cut at a byte limit, which can split a
  // UTF-8 character: formatSize 4 and a full result "abé" (4 bytes) leave "ab" plus a lone lead
  // byte, which DropCutCharacter removes.
  if (n >= 0 && size_t(n) >= formatSize) DropCutCharacter(&out);
  return out;
}

std::string FormatMessageText(size_t loadSize, size_t formatSize, int id, ...) {
  va_list args;
  // The argument list is walked once, by FormatMessageTextV, and va_end follows before returning.
  va_start(args, id);
  std::string text = FormatMessageTextV(loadSize, formatSize, id, args);
  va_end(args);
  return text;
}

std::string DiskOfFolder(const std::string& folder) {
  const bool drive = folder.size() >= 2 && folder[1] == ':' &&
                     ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
  // A letter followed by a colon counts as a drive: "C:\Games\" gives "C:".
  if (drive) return folder.substr(0, 2);
  size_t end = folder.size();
  while (end > 1 && (folder[end - 1] == '\\' || folder[end - 1] == '/')) --end;
  return folder.substr(0, end);
}
