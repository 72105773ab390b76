// The bank reader: a table of entries followed by their data, in a file, a
// byte range of a file or a memory buffer. Lookups go through a hash table
// of lower-case names with "\" separators; entries are handed out as file
// buffers (windows on the bank for stored entries, decoded blocks for LZSS
// ones), with plain files under the bank's prefix taking precedence.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "El/QStream/QStream.h"
#include "Es/AutoArray.h"
#include "Es/MapStringToClass.h"
#include "Es/RString.h"

// One entry of a bank.
struct FileInfo {
  RString name;                   // lower case, "\" separators
  RString tableName;              // as the table spells it (shares `name` when equal)
  uint32_t compressedMagic = 0;   // packing method
  uint32_t uncompressedSize = 0;  // 0 for stored entries
  QFileSize startOffset = 0;      // in the bank's data source
  uint32_t time = 0;              // seconds since 1970-01-01 UTC
  uint32_t length = 0;            // bytes in the data area
  bool loadFromFile = false;      // a plain file under the prefix replaces it

  const char* GetKey() const { return name; }
  // The size of the entry once decoded.
  QFileSize DecodedSize() const { return compressedMagic == 0 ? length : uncompressedSize; }
};

// A (name, value) pair of the version header.
struct BankProperty {
  RString name;
  RString value;
};

class QFBank {
 public:
  // Packing methods: the four bytes "srpC" and the version header's "sreV".
  static constexpr uint32_t kMethodStored = 0;
  static constexpr uint32_t kMethodLzss = 0x43707273;
  static constexpr uint32_t kVersionMagic = 0x56657273;
  // Longest name or property text the reader keeps.
  static constexpr int kMaxName = 1023;

  QFBank() = default;
  QFBank(const QFBank&) = delete;
  QFBank& operator=(const QFBank&) = delete;
  ~QFBank() { Close(); }

  // The bank at [offset, offset + size) of the file; size 0: the whole file.
  bool OpenRange(const char* path, QFileSize offset = 0, QFileSize size = 0);
  // A bank held by an existing buffer (for instance memory of a resource).
  bool OpenBuffer(IFileBuffer* buffer);
  // Reads the entry table once; true when the bank is loaded. Opening
  // another file or buffer starts over: the table, the properties and the
  // overrides of the earlier one are dropped (its prefix stays).
  bool Load();
  // Empties the table and releases the data source; buffers already handed
  // out stay valid.
  void Close();

  // The entry of that name (at most kMaxName bytes of it, any case, "\"
  // separators); null when there is none or the bank is not loaded.
  const FileInfo* Find(const char* name) const;
  bool FileExists(const char* name);
  // Bytes [offset, offset + size) of the decoded entry (size < 0: to its
  // end), or null when the entry is missing or cannot be decoded.
  Ref<IFileBuffer> Read(const char* name, QFileSize offset = 0, QFileSize size = -1);
  // Calls `function` once for every entry, in hash-table order.
  void ForEachFile(void (*function)(const FileInfo& info, void* context), void* context);

  const RString& GetFileName() const { return _fileName; }
  const RString& GetPrefix() const { return _prefix; }
  const AutoArray<BankProperty>& GetProperties() const { return _properties; }
  int NFiles() const { return _files.NItems(); }
  int NBuckets() const { return _files.NBuckets(); }
  bool IsLoaded() const { return _loaded; }
  bool IsError() const { return _error; }
  bool HasOverrides() const { return _hasOverrides; }

  // Damage the loaded table shows. A bank cut in its data area still loads
  // (its last entries read short); tools that must not pass on a wrong
  // result refuse any damage.
  enum Damage {
    kIntact,
    kTableCut,   // the data ends before the table's terminating entry
    kDataShort,  // the entries' data reaches past the end of the data
  };
  Damage GetDamage() const { return _damage; }
  // Where the table says the bank ends (valid once loaded).
  QFileSize GetExpectedSize() const { return _expectedSize; }

  // Plain files under the prefix replace entries, as a game's folder
  // overrides its banks; tools that show what a bank holds turn this off
  // before Load.
  void SetPlainFileOverrides(bool on) { _plainFileOverrides = on; }
  IFileBuffer* GetDataSource() const { return _source.GetRef(); }

 private:
  bool MakeSource();
  void ResetTable();
  bool ReadVersionHeader();
  int CountEntries(QIStream& in);
  QFileSize ReadEntries(QIStream& in, QFileSize* terminatorEnd);
  void ScanOverrides(const RString& folder, const RString& relative);
  Ref<IFileBuffer> Decode(const FileInfo& info);

  RString _fileName;
  RString _prefix;
  AutoArray<BankProperty> _properties;
  MapStringToClass<FileInfo> _files;
  Ref<IFileBuffer> _source;
  // Entry name -> the plain file's path as found on disk (case matters
  // outside Windows).
  std::map<std::string, RString> _overridePaths;
  bool _loaded = false;
  bool _error = true;
  bool _hasOverrides = false;
  bool _plainFileOverrides = true;
  Damage _damage = kIntact;
  QFileSize _expectedSize = 0;
};

// An input stream over one bank entry.
class QIFStreamB : public QIStreamDataSource {
 public:
  QIFStreamB() = default;
  // Opens bytes [offset, offset + size) of the entry (size < 0: to its end);
  // a missing or undecodable entry leaves the stream failed.
  void OpenInBank(QFBank& bank, const char* name, QFileSize offset = 0, QFileSize size = -1);
  void Close();
  std::unique_ptr<QIStream> Clone() const override;
};
