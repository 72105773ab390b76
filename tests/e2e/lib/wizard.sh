# Sourced by the wizard scenarios after setup.sh: the wizard's texts in
# English and German, and wizard_package FOLDER SCRIPT-LINES... which puts
# Setup with those texts and a script into FOLDER beside data/a.txt and
# data/b.txt.
cat >"$work/Wizard.csv" <<'CSV'
LANGUAGE,English,German
SETUP_STR_APP_NAME,"%0 Setup","%0 Installation"
SETUP_WIZARD_ALL_USERS_TITLE,"Welcome","Willkommen"
SETUP_WIZARD_WELCOME_MESSAGE,"Welcome to the installation of %0.","Willkommen bei der Installation von %0."
SETUP_WIZARD_ALL_USERS,"Install for all users","Für alle Benutzer installieren"
SETUP_WIZARD_LICENSE_TITLE,"Licence agreement","Lizenzvertrag"
SETUP_WIZARD_LICENSE_AGREE,"I accept the licence","Ich stimme zu"
SETUP_WIZARD_LICENSE_DISAGREE,"I do not accept the licence","Ich stimme nicht zu"
SETUP_WIZARD_DIR_TITLE,"Destination folder","Zielordner"
SETUP_WIZARD_DIR_MESSAGE,"Install %0 into this folder:","%0 in diesen Ordner installieren:"
SETUP_WIZARD_DIR_CHANGE,"Change folder","Ordner ändern"
SETUP_WIZARD_DIR_SPACE_AVAILABLE,"Space available: %.2f GB (Needed: %.2f GB)","Freier Speicher: %.2f GB (benötigt: %.2f GB)"
SETUP_WIZARD_DRX_TITLE,"DirectX","DirectX"
SETUP_WIZARD_DRX_MESSAGE1,"%0 needs DirectX.","%0 braucht DirectX."
SETUP_WIZARD_DRX_MESSAGE2,"Installed:","Installiert:"
SETUP_WIZARD_DRX_DETECT,"detecting","wird erkannt"
SETUP_STR_DIRECTX_NOT_FOUND,"not found","nicht gefunden"
SETUP_WIZARD_DRX_SETUP,"Install DirectX","DirectX installieren"
SETUP_WIZARD_STP_TITLE,"Installing","Installation"
SETUP_WIZARD_STP_MESSAGE,"Copying the files of %0","Die Dateien von %0 werden kopiert"
SETUP_WIZARD_STP_SOURCE,"From:","Von:"
SETUP_WIZARD_STP_DESTINATION,"To:","Nach:"
SETUP_RESULTOK_TITLE,"Finished","Fertig"
SETUP_RESULTOK_MESSAGE,"%0 is installed.","%0 ist installiert."
SETUP_RESULTOK_OK,"OK","OK"
SETUP_ACTION_SHOW_README,"Show the readme of %0","Liesmich von %0 anzeigen"
SETUP_STR_CANCEL_SETUP_VERIFY,"Cancel the installation?","Installation abbrechen?"
SETUP_STR_NOT_ENOUGH_SPACE,"Not enough space in this folder.","Nicht genug Speicher in diesem Ordner."
SETUP_STR_PLEASE_SELECT_DIRECTORY,"Please choose a folder.","Bitte einen Ordner wählen."
SETUP_STR_RESULT_CANCELUSER,"The installation was cancelled.","Die Installation wurde abgebrochen."
SETUP_STR_RESULT_ERROR,"The installation of %0 failed.","Die Installation von %0 ist fehlgeschlagen."
SETUP_STR_RESULT_OK,"Done.","Fertig."
CSV
wizard_package() {
  local folder=$1
  shift
  mkdir -p "$folder/data"
  printf 'first file\n' >"$folder/data/a.txt"
  printf 'second file\n' >"$folder/data/b.txt"
  : >"$folder/setup.dat"
  for line in "$@"; do printf '%s\r\n' "$line" >>"$folder/setup.dat"; done
  cp "$SETUP_PROGRAM" "$folder/Setup$EXE"
  sk res add "$folder/Setup$EXE" SETUP.CSV="$work/Wizard.csv" >/dev/null
}
