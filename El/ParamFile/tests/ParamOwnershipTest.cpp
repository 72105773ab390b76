// Who keeps what alive: handles, element references and owning references
// that outlive the file they came from (cleared, destroyed or loaded
// again), entries shared between files, copies of values, and the objects
// that several threads reach at once. The sanitizers of the test builds
// report what a file frees too early or never frees; the thread cases also
// run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "Platform/Sync.h"
#include "tests/support/CaptureReports.h"

namespace {

const char kText[] =
    "top = 1;\n"
    "class Base { shared = \"from base\"; };\n"
    "class Group {\n"
    "  class Item: Base { n = 7; t = \"text\"; e = \"12abc\"; pos[] = {1.5, \"alpha\", {2, 3}}; };\n"
    "  class Other { m = 2; };\n"
    "};\n";

LSError ParseText(ParamFile& f, const std::string& text) {
  QIStrStream in(text.data(), QFileSize(text.size()));
  return f.Parse(in, "own.cpp");
}

std::string BinaryForm() {
  ParamFile f;
  EXPECT_EQ(ParseText(f, kText), LSOK);
  QOStrStream out;
  EXPECT_TRUE(f.SaveBin(out));
  return std::string(out.Str(), size_t(out.PCount()));
}

// The config in each form a file can hold it: parsed, loaded from its
// binary form, and loaded then edited (entries of its own among the
// loaded ones).
struct Form {
  const char* what;
  std::function<void(ParamFile&)> fill;
};
std::vector<Form> Forms() {
  static const std::string binary = BinaryForm();
  auto load = [](ParamFile& f) {
    QIStrStream in(binary.data(), QFileSize(binary.size()));
    ASSERT_TRUE(f.ParseBin(in));
  };
  return {
      {"text", [](ParamFile& f) { ASSERT_EQ(ParseText(f, kText), LSOK); }},
      {"binary", load},
      {"binary, edited",
       [load](ParamFile& f) {
         load(f);
         ParamClass* item = f.FindEntryPath("Group/Item")->GetClassInterface();
         item->Add("added", "an edit");
         item->FindEntry("pos")->AddValue("more");
         f.AddClass("Fresh")->Add("x", 1);
       }},
  };
}

// What happens to the file while something from it is still held.
struct Event {
  const char* what;
  std::function<void(std::unique_ptr<ParamFile>&)> run;
};
std::vector<Event> Events() {
  return {
      {"cleared", [](std::unique_ptr<ParamFile>& f) { f->Clear(); }},
      {"destroyed", [](std::unique_ptr<ParamFile>& f) { f.reset(); }},
      {"loaded again", [](std::unique_ptr<ParamFile>& f) { ASSERT_EQ(ParseText(*f, "other = 2;"), LSOK); }},
  };
}

// A holder takes something from the loaded file, then, after the event,
// checks that what it holds still reads as it did.
struct Holder {
  const char* what;
  // Takes hold; the returned check runs after the event.
  std::function<std::function<void()>(ParamFile&)> take;
};
std::vector<Holder> Holders() {
  return {
      {"entry handle",
       [](ParamFile& f) -> std::function<void()> {
         auto h = std::make_shared<ParamEntryPtr>(f.FindEntryPath("Group/Item/t"));
         EXPECT_TRUE(h->NotNull());
         return [h] {
           EXPECT_STREQ((*h)->GetValue(), "text");
           EXPECT_STREQ((*h)->GetName(), "t");
           EXPECT_EQ(h->GetClass()->GetLockCount(), 1);
         };
       }},
      {"class handle",
       [](ParamFile& f) -> std::function<void()> {
         auto h = std::make_shared<ParamEntryPtr>(f.FindEntryPath("Group/Item"));
         return [h] {
           EXPECT_EQ((*h)->FindEntry("n")->GetInt(), 7);
           EXPECT_EQ((*h)->FindEntry("pos")->GetItem(2).GetItem(1).GetInt(), 3);
           EXPECT_STREQ((*h)->GetName(), "Item");
         };
       }},
      {"element reference",
       [](ParamFile& f) -> std::function<void()> {
         Ref<const IParamArrayValue> text = &f.FindEntryPath("Group/Item/pos")->GetItem(1);
         Ref<const IParamArrayValue> nested = &f.FindEntryPath("Group/Item/pos")->GetItem(2);
         return [text, nested] {
           EXPECT_STREQ(text->GetValue(), "alpha");
           EXPECT_EQ(nested->GetItemCount(), 2);
           EXPECT_EQ(nested->GetItem(0).GetInt(), 2);
         };
       }},
      {"owning entry reference",
       [](ParamFile& f) -> std::function<void()> {
         Ref<ParamEntry> value = f.FindEntryPath("Group/Item/e").GetPointer();
         Ref<ParamEntry> array = f.FindEntryPath("Group/Item/pos").GetPointer();
         return [value, array] {
           EXPECT_STREQ(value->GetValue(), "12abc");
           // It needs an evaluator, and its file is gone: none, reported.
           CaptureReports reports;
           EXPECT_EQ(value->GetInt(), 0);
           EXPECT_TRUE(reports.Contains("Cannot evaluate '12abc' - no file")) << reports.lines.size();
           EXPECT_FLOAT_EQ(array->GetItem(0).GetFloat(), 1.5f);
         };
       }},
      {"base taken by another file",
       [](ParamFile& f) -> std::function<void()> {
         auto other = std::make_shared<ParamFile>();
         ParamClass* derived = other->AddClass("Derived");
         derived->SetBase(f.FindEntryPath("Group/Item")->GetClassInterface());
         return [other] {
           ParamEntryPtr derived = other->FindEntry("Derived");
           EXPECT_EQ(derived->FindEntry("n")->GetInt(), 7);
           EXPECT_STREQ(derived->GetBase()->GetName(), "Item");
         };
       }},
      {"entry added to another file",
       [](ParamFile& f) -> std::function<void()> {
         auto other = std::make_shared<ParamFile>();
         other->AddEntry(f.FindEntryPath("Group/Other").GetPointer());
         other->AddEntry(f.FindEntryPath("Group/Item/t").GetPointer());
         return [other] {
           EXPECT_EQ(other->FindEntryPath("Other/m")->GetInt(), 2);
           EXPECT_STREQ(other->FindEntry("t")->GetValue(), "text");
           // Still usable as a file of its own.
           QOStrStream text;
           EXPECT_TRUE(other->SaveText(text, "\n"));
         };
       }},
  };
}

}  // namespace

TEST(ParamOwnership, WhatIsHeldOutlivesItsFileInEveryForm) {
  for (const Form& form : Forms()) {
    for (const Event& event : Events()) {
      for (const Holder& holder : Holders()) {
        SCOPED_TRACE(std::string(form.what) + ", " + event.what + ", " + holder.what);
        auto f = std::make_unique<ParamFile>();
        form.fill(*f);
        std::function<void()> check = holder.take(*f);
        event.run(f);
        check();
        f.reset();
        // Last use after everything else went.
        check();
      }
    }
  }
}

// The root cannot outlive its owner: destroying a file that a handle still
// locks is a misuse, and says so.
TEST(ParamOwnership, DestroyingAFileStillLockedReportsTheLockCount) {
  // The handle lives in static storage and is never destroyed: releasing it
  // would touch the destroyed file (which is the misuse reported). What it
  // holds stays reachable from here, so no leak is reported either.
  alignas(ParamEntryPtr) static unsigned char room[sizeof(ParamEntryPtr)];
  CaptureReports reports;
  auto* f = new ParamFile;
  // Loaded from binary, its names live with the file's memory, not in the
  // shared bank, which would miss the name held here at exit.
  static const std::string binary = BinaryForm();
  QIStrStream in(binary.data(), QFileSize(binary.size()));
  ASSERT_TRUE(f->ParseBin(in));
  new (room) ParamEntryPtr(f->FindEntry("top"));
  delete f;
  EXPECT_TRUE(reports.Contains("destroyed with lock count 1")) << (reports.lines.empty() ? "" : reports.lines[0]);
  EXPECT_TRUE(reports.Contains("Class destroyed, but still locked"));
}

// A class that a handle still holds is not destroyed with its file: it
// stays whole and complains about nothing until the handle goes.
TEST(ParamOwnership, AHeldClassIsNotDestroyedWithItsFile) {
  CaptureReports reports;
  ParamEntryPtr held;
  {
    ParamFile f;
    ASSERT_EQ(ParseText(f, kText), LSOK);
    held = f.FindEntryPath("Group/Item");
  }
  EXPECT_EQ(held.GetClass()->GetLockCount(), 1);
  EXPECT_EQ(held->GetEntryCount(), 4);
  held.Free();
  EXPECT_FALSE(reports.Contains("lock count"));
}

// A copy of a value belongs to no file until it is added to one.
TEST(ParamOwnership, ACopiedValueNoLongerEvaluatesThroughTheFileItCameFrom) {
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.what);
    Ref<ParamEntry> copy;
    {
      ParamFile f;
      form.fill(f);
      copy = f.FindEntryPath("Group/Item/e")->CloneValue();
    }
    CaptureReports reports;
    EXPECT_STREQ(copy->GetValue(), "12abc");
    EXPECT_EQ(copy->GetInt(), 0);
    EXPECT_TRUE(reports.Contains("Cannot evaluate '12abc' - no file"));
    // Added to a file, it evaluates through that one.
    ParamFile g;
    g.AddEntry(copy.GetRef());
    copy->SetFile(&g);
    CaptureReports quiet;
    EXPECT_EQ(g.FindEntry("e")->GetInt(), 0);
    EXPECT_FALSE(quiet.Contains("no file"));
  }
}

// Declarations and delete markers are written without being looked into:
// saving reports nothing.
TEST(ParamOwnership, SavingDeclarationsAndDeleteMarkersReportsNothing) {
  ParamFile f;
  CaptureReports reports;
  ASSERT_EQ(ParseText(f, "class A;\ndelete B;\nx=1;\nclass C { class D; delete E; };\n"), LSOK);
  reports.lines.clear();
  QOStrStream bin;
  EXPECT_TRUE(f.SaveBin(bin));
  QOStrStream text;
  EXPECT_TRUE(f.SaveText(text, "\n"));
  EXPECT_TRUE(reports.lines.empty()) << reports.lines[0];
  ParamFile g;
  QIStrStream in(bin.Str(), bin.PCount());
  ASSERT_TRUE(g.ParseBin(in));
  EXPECT_FALSE(g.FindEntry("A")->IsDefined());
  EXPECT_TRUE(g.FindEntryPath("C/E")->IsDelete());
}

// ---- threads

namespace {

class Silent : public AppFrameFunctions {
 protected:
  void Output(const char*) override {}
};

// Runs body(0) .. body(n - 1) at once, each on a thread of its own.
void RunThreads(int n, const std::function<void(int)>& body) {
  struct Job {
    const std::function<void(int)>* body;
    int which;
  };
  std::vector<Job> jobs;
  for (int i = 0; i < n; ++i) jobs.push_back(Job{&body, i});
  std::vector<Platform::Thread> threads(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(threads[size_t(i)].Start(
        [](void* arg) {
          auto* job = static_cast<Job*>(arg);
          (*job->body)(job->which);
        },
        &jobs[size_t(i)]));
  }
  for (auto& t : threads) t.Join();
}

}  // namespace

// The element that lookups past the end hand out is shared by all.
TEST(ParamThreads, TheSharedPastTheEndElementCountsAcrossThreads) {
  Silent silent;
  Platform::ScopedServiceOverride<AppFrameFunctionsHook> quiet(GAppFrameFunctionsHook(), &silent);
  RunThreads(2, [](int) {
    ParamFile f;
    f.AddArray("a")->AddValue(1);
    for (int i = 0; i < 20000; ++i) {
      Ref<const IParamArrayValue> past = &f.FindEntry("a")->GetItem(5);
      Ref<const IParamArrayValue> again = past;
      EXPECT_STREQ(again->GetValue(), "");
    }
  });
}

// Every failed lookup in every thread returns the one error entry.
TEST(ParamThreads, FailedLookupsInSeparateFilesShareTheErrorEntrySafely) {
  Silent silent;
  Platform::ScopedServiceOverride<AppFrameFunctionsHook> quiet(GAppFrameFunctionsHook(), &silent);
  const int locksBefore = GParamEntryError().GetLockCount();
  RunThreads(2, [](int) {
    ParamFile f;
    f.Add("x", 1);
    for (int i = 0; i < 5000; ++i) {
      ParamEntryPtr missing = f.GetEntryOrError("missing");
      ParamEntryPtr chained = missing->GetEntryOrError("deeper");
      ParamEntryPtr section = f.GetClassOrError("none");
      EXPECT_TRUE(chained->IsError());
      EXPECT_EQ(section->GetEntryCount(), 0);
    }
  });
  EXPECT_EQ(GParamEntryError().GetLockCount(), locksBefore);
}

// Elements of a file held in another thread while the file goes, in every
// form: the counts of the elements and of the file's memory stay exact.
TEST(ParamThreads, ElementsHeldInAnotherThreadOutliveTheirFile) {
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.what);
    for (int round = 0; round < 20; ++round) {
      auto f = std::make_unique<ParamFile>();
      form.fill(*f);
      std::vector<Ref<const IParamArrayValue>> held;
      const ParamEntryPtr pos = f->FindEntryPath("Group/Item/pos");
      for (int i = 0; i < 3; ++i) held.push_back(&pos->GetItem(i));
      // Thread 0 uses the elements and lets them go; thread 1 destroys the file.
      RunThreads(2, [&](int which) {
        if (which == 1) {
          f.reset();
          return;
        }
        for (int i = 0; i < 200; ++i) {
          std::vector<Ref<const IParamArrayValue>> copies(held.begin(), held.end());
          EXPECT_STREQ(copies[1]->GetValue(), "alpha");
          EXPECT_EQ(copies[2]->GetItem(1).GetInt(), 3);
        }
        held.clear();
      });
    }
  }
}

// Files loaded, edited and cleared in several threads at once: each file
// releases exactly what it holds (LeakSanitizer reports what stays).
TEST(ParamThreads, EditedFilesReleaseEverythingWhileOthersLoad) {
  static const std::string binary = BinaryForm();
  RunThreads(3, [](int which) {
    for (int i = 0; i < 150; ++i) {
      ParamFile f;
      QIStrStream in(binary.data(), QFileSize(binary.size()));
      ASSERT_TRUE(f.ParseBin(in));
      if (which == 0) {
        f.FindEntryPath("Group/Item/t")->SetValue("a text of its own, long enough to be on the heap");
        f.FindEntryPath("Group/Item/pos")->AddValue("more");
        f.FindEntryPath("Group")->OptimizeFind();
      }
      f.Clear();
    }
  });
}

// The memory of a load stays while anything placed in it lives, whichever
// thread lets the last of it go, and the arena starts afresh after Release.
TEST(ParamThreads, ArenaChunksStayUntilTheLastObjectPlacedInThemGoes) {
  struct Counted : RefCount {
    explicit Counted(int v) : value(v) {}
    int value;
  };
  ParamArena arena;
  for (int round = 0; round < 2; ++round) {
    std::vector<Ref<Counted>> held;
    for (int i = 0; i < 20000; ++i) {
      Ref<Counted> made = arena.New<ParamInArena<Counted>>(i);
      ASSERT_TRUE(made.NotNull());
      if (i % 5000 == 0) held.push_back(made);
    }
    EXPECT_TRUE(arena.Holds(held.back().GetRef()));
    EXPECT_GT(arena.BytesHeld(), 20000 * sizeof(Counted));
    arena.Release();
    EXPECT_FALSE(arena.Holds(held.back().GetRef()));
    for (size_t k = 0; k < held.size(); ++k) EXPECT_EQ(held[k]->value, int(k) * 5000);
    // The last ones go on another thread.
    Ref<Counted> last = held.back();
    held.pop_back();
    held.clear();
    RunThreads(1, [&last](int) { last.Free(); });
  }
}

// ---- letting go of a loaded tree without a walk

namespace {

std::unique_ptr<ParamFile> LoadedBinary() {
  static const std::string binary = BinaryForm();
  auto f = std::make_unique<ParamFile>();
  QIStrStream in(binary.data(), QFileSize(binary.size()));
  EXPECT_TRUE(f->ParseBin(in));
  return f;
}

}  // namespace

// A binary load that nobody else holds anything of, and that nothing
// changed, lets go of its memory whole; anything held from outside the tree,
// and any change since the load, makes the file destroy what it holds one
// by one (the sanitizers check both ways).
TEST(ParamOwnership, ALoadedTreeGoesWholeOnlyWhenNothingIsHeldOrChanged) {
  struct Case {
    const char* what;
    // Holds or changes something; the returned call lets go of it (or does
    // nothing). Whether the tree may go whole while held, and afterwards.
    std::function<std::function<void()>(ParamFile&)> act;
    bool whileHeld;
    bool afterwards;
  };
  const Case cases[] = {
      {"nothing", [](ParamFile&) { return std::function<void()>([] {}); }, true, true},
      {"lookups that build indexes and hand out handles",
       [](ParamFile& f) {
         EXPECT_EQ(f.FindEntryPath("Group/Item/n")->GetInt(), 7);
         f.FindEntry("Group")->OptimizeFind();
         EXPECT_STREQ(f.FindEntryPath("Group/Item")->FindEntry("shared")->GetValue(), "from base");
         return std::function<void()>([] {});
       },
       true, true},
      {"entry handle",
       [](ParamFile& f) {
         auto h = std::make_shared<ParamEntryPtr>(f.FindEntryPath("Group/Item/t"));
         return std::function<void()>([h] { h->Free(); });
       },
       false, true},
      {"handle on the root only",
       [](ParamFile& f) {
         auto h = std::make_shared<ParamEntryPtr>(&f, &f);
         return std::function<void()>([h] { h->Free(); });
       },
       true, true},
      {"owning entry reference",
       [](ParamFile& f) {
         auto r = std::make_shared<Ref<ParamEntry>>(f.FindEntryPath("Group/Other").GetPointer());
         return std::function<void()>([r] { r->Free(); });
       },
       false, true},
      {"element reference",
       [](ParamFile& f) {
         auto r = std::make_shared<Ref<const IParamArrayValue>>(&f.FindEntryPath("Group/Item/pos")->GetItem(2));
         return std::function<void()>([r] { r->Free(); });
       },
       false, true},
      {"element reference let go on another thread",
       [](ParamFile& f) {
         auto r = std::make_shared<Ref<const IParamArrayValue>>(&f.FindEntryPath("Group/Item/pos")->GetItem(1));
         return std::function<void()>([r] {
           RunThreads(1, [r](int) {
             EXPECT_STREQ((*r)->GetValue(), "alpha");
             r->Free();
           });
         });
       },
       false, true},
      {"base taken by another file",
       [](ParamFile& f) {
         auto other = std::make_shared<ParamFile>();
         other->AddClass("Derived")->SetBase(f.FindEntryPath("Group/Item")->GetClassInterface());
         return std::function<void()>([other] { other->Clear(); });
       },
       false, true},
      {"class of another file made a child",
       [](ParamFile& f) {
         auto other = std::make_shared<ParamFile>();
         other->AddClass("Child")->SetParent(f.FindEntryPath("Group/Other")->GetClassInterface());
         return std::function<void()>([other] { other->FindEntry("Child")->GetClassInterface()->SetParent(other.get()); });
       },
       false, false},
      {"value edited", [](ParamFile& f) {
         f.FindEntryPath("Group/Item/t")->SetValue("a text of its own");
         return std::function<void()>([] {});
       },
       false, false},
      {"element edited on another thread",
       [](ParamFile& f) {
         Ref<const IParamArrayValue> e = &f.FindEntryPath("Group/Item/pos")->GetItem(1);
         RunThreads(1, [&e](int) {
           const_cast<IParamArrayValue&>(*e).SetValue("a text of its own, on another thread");
           e.Free();
         });
         return std::function<void()>([] {});
       },
       false, false},
      {"root edited", [](ParamFile& f) {
         f.Add("late", 1);
         return std::function<void()>([] {});
       },
       false, false},
      {"placed in the file's memory after the load", [](ParamFile& f) {
         f.GetArena().Text("late", 4);
         return std::function<void()>([] {});
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = LoadedBinary();
    EXPECT_TRUE(f->GetArena().MayDrop());
    std::function<void()> letGo = c.act(*f);
    EXPECT_EQ(f->GetArena().MayDrop(), c.whileHeld);
    letGo();
    EXPECT_EQ(f->GetArena().MayDrop(), c.afterwards);
    f->Clear();
    EXPECT_EQ(f->GetEntryCount(), 0);
    EXPECT_EQ(f->GetLockCount(), 0);
  }
}

// Text forms and streamed loads always destroy what they hold.
TEST(ParamOwnership, OnlyAWholeBinaryLoadGoesWithoutAWalk) {
  ParamFile text;
  ASSERT_EQ(ParseText(text, kText), LSOK);
  EXPECT_FALSE(text.GetArena().MayDrop());
  ParamFile empty;
  EXPECT_FALSE(empty.GetArena().MayDrop());
}

// An element held in another thread while its file is cleared: the file
// walks, the element stays whole, and once it goes a new load of the same
// file goes whole again.
TEST(ParamThreads, AnElementHeldInAnotherThreadKeepsItsFileFromGoingWhole) {
  for (int round = 0; round < 20; ++round) {
    auto f = LoadedBinary();
    Ref<const IParamArrayValue> held = &f->FindEntryPath("Group/Item/pos")->GetItem(2);
    Platform::Event taken, cleared;
    RunThreads(2, [&](int which) {
      if (which == 1) {
        EXPECT_FALSE(f->GetArena().MayDrop());
        f->Clear();
        cleared.Set();
        return;
      }
      Ref<const IParamArrayValue> mine = held;
      held.Free();
      EXPECT_TRUE(cleared.Wait(60000));
      EXPECT_EQ(mine->GetItem(1).GetInt(), 3);
    });
    f = LoadedBinary();
    EXPECT_TRUE(f->GetArena().MayDrop());
  }
}
