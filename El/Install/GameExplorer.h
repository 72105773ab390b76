// Game Explorer instances of an installed product, as the uninstall log
// keeps them: the instance GUID in the form
// "{%8X-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X}", ":" and the full path of the
// helper library that registered it.
#pragma once

#include <cstdint>
#include <string>

struct GameExplorerGuid {
  uint32_t data1 = 0;
  uint16_t data2 = 0, data3 = 0;
  uint8_t data4[8] = {};
};

// The GUID as the system lays it out in memory, and back.
void GameExplorerGuidToBytes(const GameExplorerGuid& guid, unsigned char bytes[16]);
GameExplorerGuid GameExplorerGuidFromBytes(const unsigned char bytes[16]);

std::string FormatGameExplorerGuid(const GameExplorerGuid& guid);
// Reads a GUID written by FormatGameExplorerGuid; false when the text is
// not one.
bool ParseGameExplorerGuid(const std::string& text, GameExplorerGuid* guid);

// The undo of a G record: loads the library named after the first ":" and
// calls its "RemoveFromGameExplorer" and "RemoveTasks" with the GUID before
// it, where the library exports them. False when the record is not
// readable or the library cannot be loaded; nothing is reported.
bool RemoveGameExplorerInstance(const std::string& recordArgument);
