// The patch program's start-up: refusals before the window, the worker's
// result as the exit code, and when the window stays for the user.
#include "Updrift/PatchProgram.h"

#include <gtest/gtest.h>

#include "Updrift/Messages.h"
#include "El/Patch/ModulePayload.h"
#include "Updrift/SystemMachine.h"
#include "Updrift/tests/FakeFrontEnd.h"

namespace {

struct Program {
  FakeFrontEnd frontEnd;
  SystemPatchMachine machine;
  PatchProgramInput Input(const std::string& commandLine) {
    PatchProgramInput input;
    input.commandLine = commandLine;
    input.view = &frontEnd;
    input.dialogs = &frontEnd;
    input.machine = &machine;
    return input;
  }
};

TEST(PatchProgram, NoInstallRightsRefusesBeforeTheWindow) {
  Program p;
  PatchProgramInput input = p.Input("");
  input.hasInstallRights = false;
  EXPECT_EQ(RunPatchProgram(input), 4);
  ASSERT_EQ(p.frontEnd.boxes.size(), 1u);
  EXPECT_NE(p.frontEnd.boxes[0].find("You have no access rights to install the application."), std::string::npos);
  EXPECT_FALSE(p.frontEnd.visible_);
}

TEST(PatchProgram, AWindowThatCannotBeMadeEndsTheProgram) {
  Program p;
  p.frontEnd.createSucceeds = false;
  EXPECT_EQ(RunPatchProgram(p.Input("")), 1);
  EXPECT_TRUE(p.frontEnd.boxes.empty());
}

// This test program carries no patch, neither does a missing file named on
// the command line: the run refuses with a box and the window stays hidden.
TEST(PatchProgram, APayloadWithoutADescriptionFailsWithoutTheWindow) {
  for (const char* commandLine : {"", "/no/such/patch", "-silent"}) {
    Program p;
    EXPECT_EQ(RunPatchProgram(p.Input(commandLine)), 1) << commandLine;
    ASSERT_EQ(p.frontEnd.boxes.size(), 1u) << commandLine;
    EXPECT_NE(p.frontEnd.boxes[0].find("Patch file is corrupted, error 1."), std::string::npos);
    EXPECT_FALSE(p.frontEnd.visible_);
    EXPECT_EQ(p.frontEnd.percent, 100);
  }
}

TEST(PatchProgram, ThePayloadFallsBackToTheProgramItself) {
  ModulePayload payload;
  EXPECT_TRUE(OpenPayloadModule("/no/such/patch", &payload));
  EXPECT_TRUE(OpenPayloadModule("", &payload));
}

}  // namespace
