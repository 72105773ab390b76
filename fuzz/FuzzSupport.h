// Shared by the fuzz targets: the engine's reports are silenced so that only
// crashes and sanitizer findings reach the output.
#pragma once

#include "Es/AppFrame.h"

inline void SilenceReports() {
  class Quiet : public AppFrameFunctions {
   protected:
    void Output(const char*) override {}
  };
  static Quiet* quiet = [] {
    auto* q = new Quiet;  // never destroyed: reports may come during exit
    SetAppFrameFunctions(q);
    return q;
  }();
  (void)quiet;
}
