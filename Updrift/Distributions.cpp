// Distributions: loading, detection, the choice and variant selection.
#include "Updrift/Distributions.h"
#include "El/Patch/PathNames.h"

#include <algorithm>
#include <unordered_map>

#include "Platform/File.h"
#include "Platform/Locale.h"
#include "Updrift/ConsoleWindow.h"
#include "Updrift/CrcList.h"
#include "El/Patch/PatchDescription.h"

namespace {

// Case-insensitive linear search; -1 when the name is not in the list.
int IndexOf(const std::vector<std::string>& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (EqualIgnoringCase(list[i], name)) return int(i);
  return -1;
}

// Where the last extension of the file-name part starts, or npos.
size_t LastExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  // A dot followed later by a separator belongs to a folder name, so "v1.2\\data" has no
  // extension.
  if (dot == std::string::npos || name.find_first_of("\\/", dot) != std::string::npos) return std::string::npos;
  return dot;
}

// Where a ".#NAME" suffix starts, or npos.
size_t VariantSuffix(const std::string& name) {
  size_t dot = LastExtension(name);
  // "a.pbo.#EN" gives the index of ".#EN"; "a.pbo" gives npos, since its last extension does not
  // start with '#'.
  return dot != std::string::npos && dot + 1 < name.size() && name[dot + 1] == '#' ? dot : std::string::npos;
}

std::string WithoutVariant(const std::string& name) { return name.substr(0, VariantSuffix(name)); }

std::string WithoutExtension(const std::string& name) { return name.substr(0, LastExtension(name)); }

// With selected {EN, DE}: "a.#DE" ranks 1, plain "a" ranks 2 (n), and "a.#FR" ranks 3 (n + 1), so
// a lower rank means a better choice.
int Rank(const std::string& name, const std::vector<std::string>& selected) {
  const int n = int(selected.size());
  size_t suffix = VariantSuffix(name);
  if (suffix == std::string::npos) return n;
  int at = IndexOf(selected, name.substr(suffix + 2));
  return at < 0 ? n + 1 : at;
}

const DistributionRecord* FindRecord(const DistributionTable& table, const std::string& name) {
  for (const DistributionRecord& r : table)
    if (EqualIgnoringCase(r.name.Data(), name)) return &r;
  return nullptr;
}

}  // namespace

// A parent is looked up only among records already in the table, so any parent index found is
// lower than the record's own. Only classes with a positive scope become candidates and get a
// display name.
void LoadDistributions(ParamFile& description, DistributionTable* table, std::vector<std::string>* candidates) {
  table->clear();
  candidates->clear();
  ForEachClass(description, "Distributions", [&](ParamEntry& cls) {
    DistributionRecord record;
    record.name = cls.GetName().Data();
    record.scope = cls.GetEntryOrError("scope")->GetInt();
    if (record.scope > 0) {
      record.displayName = Platform::Utf8FromAnsiOrUtf8(cls.GetEntryOrError("name")->GetValue().Data()).c_str();
      candidates->push_back(record.name.Data());
    }
    const std::string parent = cls.GetEntryOrError("parent")->GetValue().Data();
    for (size_t i = 0; i < table->size(); ++i)
      if (EqualIgnoringCase((*table)[i].name.Data(), parent)) {
        record.parent = int(i);
        break;
      }
    table->push_back(record);
    return true;
  });
}

void DetectDistribution(ParamFile& description, const std::string& gameFolder, std::vector<std::string>* candidates) {
  ForEachClass(description, "WhatDistribution", [&](ParamEntry& rule) {
    // The folder and the rule's file are joined as they stand, with no separator added between
    // them.
    const std::string path = gameFolder + rule.GetEntryOrError("file")->GetValue().Data();
    if (!Platform::FileExists(path.c_str())) return true;
    if (FileCrc32(path.c_str()) != uint32_t(rule.GetEntryOrError("crc")->GetInt())) return true;
    const std::vector<std::string> allowed = EntryTexts(rule.GetEntryOrError("distributions"));
    // A matching rule narrows the candidates to those it allows; rules whose file is absent or
    // whose CRC differs leave them unchanged.
    std::erase_if(*candidates, [&](const std::string& c) { return IndexOf(allowed, c) < 0; });
    // Returning false stops the scan once no candidate is left.
    return !candidates->empty();
  });
}

std::string SelectDistributionDialog(Ui::IDialogs& dialogs, const DistributionTable& table,
                                     const std::vector<std::string>& candidates) {
  std::vector<std::pair<std::string, size_t>> lines;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const DistributionRecord* r = FindRecord(table, candidates[i]);
    lines.emplace_back(r ? r->displayName.Data() : candidates[i], i);
  }
  // Each line keeps its candidate's index, so the list can be sorted by display name and the
  // chosen line still maps back to its candidate.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return Platform::LessIgnoringCase(a.first, b.first); });
  std::vector<std::string> texts;
  for (const auto& l : lines) texts.push_back(l.first);
  int chosen = dialogs.ChooseFromList("Select the distribution",
                                      "Your distribution was not recognized. Please, select one from the list.", texts);
  // A cancelled or out-of-range choice yields an empty name, which the caller treats as no choice.
  return chosen < 0 || chosen >= int(lines.size()) ? std::string() : candidates[lines[size_t(chosen)].second];
}

bool ChooseDistribution(ParamFile& description, const DistributionTable& table, ConsoleWindow& window,
                        std::vector<std::string>* candidates) {
  ParamEntryPtr forcedEntry = description.FindEntry("forceDistribution");
  const std::string forced = forcedEntry ? forcedEntry->GetValue().Data() : "";
  // forceDistribution is used only when more than one candidate is left, and it is taken without
  // checking it against the candidates.
  if (candidates->size() > 1) {
    std::string chosen = forced.empty() ? SelectDistributionDialog(window.Dialogs(), table, *candidates) : forced;
    if (chosen.empty()) return false;
    candidates->assign(1, chosen);
  }
  // No candidates, or a name missing from the table, is not an error: the run goes on without
  // ancestors.
  if (candidates->empty()) return true;
  const DistributionRecord* r = FindRecord(table, (*candidates)[0]);
  if (!r) return true;
  if (!r->displayName.IsEmpty()) window.AppendLog(24, r->displayName.Data());
  // Bounded by the table's size: a parent is always defined before its child.
  for (int p = r->parent, steps = 0; p >= 0 && steps < int(table.size()); p = table[size_t(p)].parent, ++steps)
    candidates->push_back(table[size_t(p)].name.Data());
  return true;
}

// Each file keeps at most one entry: the variant best ranked by `selected`, the plain entry, or
// nothing. With selected {EN} in ByName mode, {"a.pbo", "a.pbo.#EN", "b.pbo.#FR"} becomes
// {"a.pbo.#EN"}, since the only entry for b is an unselected variant.
void SelectVariants(std::vector<std::string>* entries, const std::vector<std::string>& selected, VariantMode mode) {
  const int n = int(selected.size());
  // The entries of one file, found by their lower-case key in one pass:
  // the list keeps the place of each file's first entry.
  struct File {
    std::string base;
    int best;
  };
  std::vector<File> files;
  std::unordered_map<std::string, size_t> byKey;
  for (const std::string& name : *entries) {
    std::string base = WithoutVariant(name);
    // In ByFile mode the extension is also dropped from the key, so "a.pbo" and "a.ebo.#EN" count
    // as one file.
    std::string key = mode == VariantMode::ByName ? base : WithoutExtension(base);
    key = Platform::LowerAscii(std::move(key));
    const int rank = Rank(name, selected);
    auto known = byKey.emplace(std::move(key), files.size());
    if (known.second) {
      files.push_back({std::move(base), rank});
      continue;
    }
    File& file = files[known.first->second];
    if (rank < file.best) {  // the first among equals stays
      file.best = rank;
      // In ByFile mode the winning entry's own name, with its extension, replaces the stored base;
      // in ByName mode the first spelling is kept.
      if (mode == VariantMode::ByFile) file.base = std::move(base);
    }
  }
  std::vector<std::string> kept;
  for (File& file : files) {
    // A rank above n means the file had only unselected variants, so it is dropped.
    if (file.best > n) continue;
    if (file.best == n) {
      kept.push_back(std::move(file.base));
      continue;
    }
    std::string name = file.base + ".#" + selected[size_t(file.best)];
    // Only the variant name after ".#" is upper-cased; the base keeps the case it was given.
    for (size_t k = file.base.size() + 2; k < name.size(); ++k)
      name[k] = Platform::ToUpperAscii(name[k]);
    kept.push_back(std::move(name));
  }
  // The kept entries come out in the order of each file's first entry.
  entries->swap(kept);
}
