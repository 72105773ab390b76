// Distributions: the editions of a game one patch serves. The description
// defines them (class Distributions), tells how to recognise the installed
// one (class WhatDistribution), and payload entries and CRC list lines may
// exist per distribution (a ".#NAME" suffix); the selected distribution and
// its ancestors decide which variant applies.
#pragma once

#include <string>
#include <vector>

#include "El/ParamFile/ParamFile.h"
#include "Es/RString.h"
#include "Ui/Dialogs.h"

class ConsoleWindow;

struct DistributionRecord {
  RString name;         // the class name
  RString displayName;  // its `name`, read only for scope > 0
  int scope = 0;
  int parent = -1;  // index into the table, -1 for none
};

using DistributionTable = std::vector<DistributionRecord>;

// The table in definition order; every distribution with scope > 0 is a
// candidate.
void LoadDistributions(ParamFile& description, DistributionTable* table, std::vector<std::string>* candidates);

// Narrows the candidates by the WhatDistribution rules whose file in the
// game folder has the rule's CRC.
void DetectDistribution(ParamFile& description, const std::string& gameFolder, std::vector<std::string>* candidates);

// The user's pick among several candidates (lines sorted by their display
// names, the first one selected): the candidate's name, or empty when
// cancelled.
std::string SelectDistributionDialog(Ui::IDialogs& dialogs, const DistributionTable& table,
                                     const std::vector<std::string>& candidates);

// The choice after the user agreed to patch: a forced distribution or the
// dialog when several remain, then the chosen one's ancestors appended (the
// list that ranks variants), its display name logged. False when the user
// cancelled.
bool ChooseDistribution(ParamFile& description, const DistributionTable& table, ConsoleWindow& window,
                        std::vector<std::string>* candidates);

// How entries of one file are recognised: by the whole name (whole files)
// or by the name without its last extension (deltas and version steps,
// whose CRC suffixes and actions differ).
enum class VariantMode { ByName, ByFile };

// Keeps of the entries of each file only the best variant for `selected`
// (its first distribution, then its ancestors, then the plain entry);
// variants of other distributions only are dropped.
void SelectVariants(std::vector<std::string>* entries, const std::vector<std::string>& selected, VariantMode mode);
