// The compile thread and the swap: keys during a compile run the set in force, a set built while
// a command runs is swapped in after that command returned, a recompile asked for during a
// compile follows it without the compiled message in between, unload joins the worker, and an
// open virtual dialog holds the build back until it closes (virtual time). Every command is
// made on the UI thread.
#include "extension/commands/reacommands.compiler.h"
#include "extension/commands/reacommands.dialoghost.h"
#include "extension/dialogs/virtcontrols.dialog.h"
#include "tests/extension/commands/command_model_fixture.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qev::ext::testing {
namespace {

class CompileThread : public CommandModel {
protected:
  void SetUp() override {
    CommandModel::SetUp();
    // The fixture's own sections stand for a set from elsewhere; the compiles make their own.
    TSectionLists::SetCurrent(Building.get());
    TSectionCommon::FreeSections();
    Building.reset();
    TSectionLists::SetCurrent(nullptr);
    Main = nullptr;
    UiThread = std::this_thread::get_id();
    WriteTree("old");
    TCompilerOptions options;
    options.Clock = &Sim.Clock();
    options.Build = [this](TCompileSet& set) { return Build(set); };
    // The built-in commands of the main section, as its builder adds them.
    options.SecondPass = [this](TCompileSet&) {
      SecondPassOnUi = SecondPassOnUi && std::this_thread::get_id() == UiThread;
      CommandState.QevEnabledCommand = sections::Main()->AddBuiltinCommand(
          "qev_enabled", [](TCommand&, bool&) {}, -1);
    };
    options.PostPublish = [this] { Signal(Posts); };
    options.PostCompiled = [this] { Signal(Compiled); };
    options.WriteDocumentation = [this] { ++Documentations; };
    options.Upload = [this] { Signal(Uploads); };
    Compiler = std::make_unique<TThreadCompiler>(options);
  }
  void TearDown() override {
    Release();
    Compiler.reset();
    TSectionCommon::FreeSections();
    CommandModel::TearDown();
  }

  void WriteTree(const std::string& word) {
    Folder.Write("base/algorithms/actions/main/40001.qev", "$m\r\nsay.text(\"" + word + "\");");
  }

  // On the worker: the main section of the new list, the loaders, the compile; held at the gate
  // while a test wants the compile to be under way.
  bool Build(TCompileSet& set) {
    {
      std::unique_lock lock(fGateLock);
      ++Builds;
      BuildStarted = Sim.Clock().Now();
      fGateCv.notify_all();
      fGateCv.wait(lock, [this] { return !fGateClosed; });
    }
    if (FailBuild) {
      // Sections made and the compile failing: the set is freed on this thread.
      TSection::CreateWithInfo("sectionMainAlter1", reaper_calls::SectionFromUniqueID(1), "",
                               *set.Sections);
    }
    TSection* main = TSection::CreateWithInfo("sectionMain", reaper_calls::SectionFromUniqueID(0),
                                              "", *set.Sections);
    TAlgorithmsOptions options;
    options.Base = Folder.Path("base");
    options.Algorithms = Folder.Path("base/algorithms");
    options.Modules = Folder.Path("base/modules");
    options.Languages = Folder.Path("base/languages");
    options.Configurations = Folder.Path("configurations");
    options.DeveloperMode = true;
    options.AlgorithmsReady = [] { return true; };
    set.Definitions = std::make_unique<TDefCommands>(options.Algorithms);
    // The frame and the dialogs over the set's own sections.
    TCompileSet* built = &set;
    options.Bindings = [built](script::Engine& engine) {
      built->Algorithms->Frame.Sections = built->Sections.get();
      RegisterFrameBindings(engine, built->Algorithms->Frame);
      RegisterSettingsBindings(engine);
      RegisterDialogBindings(engine);
    };
    set.Algorithms = std::make_unique<TAlgorithms>(options);
    set.Algorithms->Frame.Say = [this](const std::string& text, bool) { Said.push_back(text); };
    set.Algorithms->Frame.Sections = set.Sections.get();
    TSourceContext context;
    context.DeveloperMode = true;
    context.Algorithms = options.Algorithms;
    context.CyclicSwitchings = options.Algorithms + "/cyclicswitchings";
    context.Multipressing = options.Algorithms + "/multipressing";
    context.Keymap = "advanced";
    context.Parts = set.Algorithms.get();
    context.Definitions = set.Definitions.get();
    LoadActionScripts(context, "#def");
    TSectionSources(context, 0, main).LoadAll("main", "main");
    const bool ok = set.Algorithms->Compile(true, true) && !FailBuild;
    CommandsMadeOnWorker += main->Count();
    return ok;
  }

  void CloseGate() {
    const std::lock_guard lock(fGateLock);
    fGateClosed = true;
  }
  void Release() {
    {
      const std::lock_guard lock(fGateLock);
      fGateClosed = false;
    }
    fGateCv.notify_all();
  }
  int BuildCount() {
    const std::lock_guard lock(fGateLock);
    return Builds;
  }
  void WaitForBuilds(int count) {
    std::unique_lock lock(fGateLock);
    fGateCv.wait(lock, [&] { return Builds >= count; });
  }

  struct TSignal {
    std::mutex Lock;
    std::condition_variable Cv;
    int Count = 0;
  };
  static void Signal(TSignal& signal) {
    {
      const std::lock_guard lock(signal.Lock);
      ++signal.Count;
    }
    signal.Cv.notify_all();
  }
  static void WaitFor(TSignal& signal, int count) {
    std::unique_lock lock(signal.Lock);
    signal.Cv.wait(lock, [&] { return signal.Count >= count; });
  }
  static int CountOf(TSignal& signal) {
    const std::lock_guard lock(signal.Lock);
    return signal.Count;
  }

  // Waits for the n-th posted publish message and handles it, as REAPER's window would.
  void HandlePost(int n) {
    WaitFor(Posts, n);
    Compiler->OnPublishMessage();
  }
  bool Press(std::int32_t id) {
    return HookCommand2(sections::Main()->info(), id, -1, -1, -1, MainHwnd);
  }
  void JoinWorker() {
    // The worker ends on its own after a compile; Start again joins it.
    while (Compiler->Running()) {
      std::this_thread::yield();
    }
  }

  std::unique_ptr<TThreadCompiler> Compiler;
  std::thread::id UiThread;
  std::vector<std::string> Said;
  TSignal Posts, Compiled, Uploads;
  std::atomic<int> Documentations{0};
  std::atomic<int> CommandsMadeOnWorker{0};
  std::atomic<bool> FailBuild{false};
  bool SecondPassOnUi = true;
  int Builds = 0;
  platform::TimePoint BuildStarted;

private:
  std::mutex fGateLock;
  std::condition_variable fGateCv;
  bool fGateClosed = false;
};

TEST_F(CompileThread, KeysDuringACompileRunTheOldSetAndTheSwapHappensOnTheUiThread) {
  Compiler->Start();
  HandlePost(1);
  ASSERT_TRUE(CommandState.AlgorithmsReady);
  EXPECT_TRUE(Press(40001));
  JoinWorker();
  EXPECT_EQ(CountOf(Compiled), 1);

  WriteTree("new");
  CloseGate();
  Compiler->Start();
  WaitForBuilds(2);
  EXPECT_TRUE(Press(40001));
  Release();
  HandlePost(2);
  EXPECT_TRUE(Press(40001));
  JoinWorker();
  EXPECT_EQ(Said, (std::vector<std::string>{"old", "old", "new"}));
  EXPECT_EQ(Compiler->Publishes(), 2);
  EXPECT_EQ(Documentations, 2);
  EXPECT_EQ(CommandsMadeOnWorker, 0);
  EXPECT_TRUE(SecondPassOnUi);
}

// A dialog the set in force opened while the next set was built is cancelled at the swap before
// that set's sections go: its close handler still reaches them.
TEST_F(CompileThread, TheSwapCancelsTheOldSetsDialogsWhileTheirSectionsExist) {
  ConnectVirtualDialogs();
  Folder.Write("base/algorithms/actions/main/40001.qev",
               "$m\r\nTDialog d = new TDialog(\"held\", \"\");\r\nd.onClose = \"closing\";\r\n"
               "d.addLabel(\"l\");\r\nd.Show(false);");
  Folder.Write("base/algorithms/actions/main/closing.inc", "#include \"closing\"");
  Folder.Write("base/algorithms/modules/qev/closing.qev",
               "void closing(TDialog sender) { say.text(\"closing in \" + sectionMain.name); }");
  Compiler->Start();
  HandlePost(1);
  JoinWorker();
  const std::string sectionName = sections::Main()->Name();
  CloseGate();
  Compiler->Start();
  WaitForBuilds(2);
  EXPECT_TRUE(Press(40001));
  EXPECT_EQ(DialogStack().size(), 1u);
  Release();
  HandlePost(2);
  JoinWorker();
  EXPECT_TRUE(DialogStack().empty());
  EXPECT_EQ(Said, (std::vector<std::string>{"closing in " + sectionName}));
  DisconnectVirtualDialogs();
}

// The program's main block runs at the swap, on the UI thread: the handler it gives one of the
// extension's settings is written there, while the UI thread keeps changing that setting (and
// calling the handler in force) with nothing ordering it with the worker's compile. Run on the
// worker, the assignment would race with those changes (ThreadSanitizer checks that).
TEST_F(CompileThread, TheMainBlocksSettingHandlerIsSetOnTheUiThreadWhileItChangesTheSetting) {
  TConfigSection& mine = conf->Sections("mine");
  mine.RegisterParam("level", cpInt, std::int32_t{0});
  Folder.Write("base/algorithms/actions/main/watch.inc", "#include \"watch\"");
  const auto program = [this](const std::string& word) {
    Folder.Write("base/algorithms/modules/qev/watch.qev",
                 "void levelChanged(TConfigParam p, variant old) {\n  say.text(\"" + word +
                     " \" + VarToStr(p.Value));\n}\n"
                     "{\n  conf[\"mine\"].Items[0].onChanged = \"levelChanged\";\n}\n");
  };
  std::int32_t level = 0;
  const auto compileWhileChanging = [&](int n) {
    CloseGate();
    Compiler->Start();
    WaitForBuilds(n);
    Release();
    do {
      mine.SetParams("level", ++level);
    } while (CountOf(Posts) < n);
    HandlePost(n);
    JoinWorker();
  };
  program("first");
  compileWhileChanging(1);
  Said.clear();
  mine.SetParams("level", 1000);
  EXPECT_EQ(Said, (std::vector<std::string>{"first 1000"}));

  // While the next compile runs, the handler in force is the first program's.
  program("second");
  compileWhileChanging(2);
  for (const std::string& said : Said) {
    EXPECT_TRUE(said.starts_with("first ")) << said;
  }
  Said.clear();
  mine.SetParams("level", 2000);
  EXPECT_EQ(Said, (std::vector<std::string>{"second 2000"}));
}

// The worker builds into its set's own list, and a set that fails is freed there; meanwhile the
// UI thread's scripts make and free sections in the list in force and read its indexes. Nothing
// is shared but the hand-over (ThreadSanitizer checks that).
TEST_F(CompileThread, TheBuildKeepsToItsOwnListWhileTheUiThreadChangesTheOneInForce) {
  Compiler->Start();
  HandlePost(1);
  JoinWorker();
  const TSectionList* inForce = TSectionLists::Published();
  ASSERT_NE(inForce, nullptr);
  const TSection* main = sections::Main();
  const size_t count = inForce->size();

  FailBuild = true;
  CloseGate();
  Compiler->Start();
  WaitForBuilds(2);
  Release();
  int rounds = 0;
  do {
    TSection* made = TSection::Create("scriptSection");
    EXPECT_EQ(sections::ByName("scriptSection"), made);
    EXPECT_EQ(sections::ByInfo(made->info()), made);
    EXPECT_EQ(sections::Main(), main);
    delete made;
    ++rounds;
  } while (Compiler->Running());
  JoinWorker();
  EXPECT_GE(rounds, 1);
  EXPECT_EQ(Compiler->Publishes(), 1);
  EXPECT_EQ(TSectionLists::Published(), inForce);
  EXPECT_EQ(inForce->size(), count);
  EXPECT_EQ(TSectionLists::Current(), inForce);
  EXPECT_EQ(sections::ByName("sectionMainAlter1"), nullptr);
  EXPECT_TRUE(Press(40001));
  EXPECT_EQ(Said, (std::vector<std::string>{"old"}));

  // A set that succeeds becomes the UI thread's whole at the swap.
  FailBuild = false;
  WriteTree("new");
  Compiler->Start();
  HandlePost(2);
  JoinWorker();
  EXPECT_EQ(TSectionLists::Current(), TSectionLists::Published());
  TSection* made = TSection::Create("scriptSection");
  EXPECT_EQ(sections::ByName("scriptSection"), made);
  delete made;
  EXPECT_EQ(sections::ByName("scriptSection"), nullptr);
  EXPECT_TRUE(Press(40001));
  EXPECT_EQ(Said, (std::vector<std::string>{"old", "new"}));
}

TEST_F(CompileThread, ASetBuiltWhileACommandRunsIsSwappedInAfterItReturns) {
  Compiler->Start();
  HandlePost(1);
  JoinWorker();
  // A command whose handler lets the UI thread handle messages, as a script waiting in sleep
  // does; the next compile ends meanwhile.
  int publishesInside = -1;
  sections::Main()->addCmd("40042", [&](TCommand&, bool& done) {
    done = true;
    WriteTree("new");
    Compiler->Start();
    HandlePost(2);
    publishesInside = Compiler->Publishes();
  });
  EXPECT_TRUE(Press(40042));
  EXPECT_EQ(publishesInside, 1);
  // The outermost handler returned: the message comes again and now swaps.
  HandlePost(3);
  EXPECT_EQ(Compiler->Publishes(), 2);
  EXPECT_TRUE(Press(40001));
  EXPECT_EQ(Said, (std::vector<std::string>{"new"}));
  JoinWorker();
}

TEST_F(CompileThread, ARecompileAskedForDuringACompileFollowsWithoutTheCompiledMessage) {
  CloseGate();
  Compiler->Start();
  WaitForBuilds(1);
  Compiler->Start();
  Release();
  HandlePost(1);
  WaitForBuilds(2);
  HandlePost(2);
  JoinWorker();
  EXPECT_EQ(BuildCount(), 2);
  EXPECT_EQ(Compiler->Publishes(), 2);
  EXPECT_EQ(CountOf(Compiled), 1);
}

TEST_F(CompileThread, APublishingCompileUploadsInsteadOfTheCompiledMessageAndAFailedOneNothing) {
  Compiler->Start(true);
  HandlePost(1);
  JoinWorker();
  EXPECT_EQ(CountOf(Uploads), 1);
  EXPECT_EQ(CountOf(Compiled), 0);
  // A plain compile after it neither uploads nor stays silent.
  Compiler->Start();
  HandlePost(2);
  JoinWorker();
  EXPECT_EQ(CountOf(Uploads), 1);
  EXPECT_EQ(CountOf(Compiled), 1);
  FailBuild = true;
  Compiler->Start(true);
  JoinWorker();
  EXPECT_EQ(Compiler->Publishes(), 2);
  EXPECT_EQ(CountOf(Uploads), 1);
  EXPECT_EQ(CountOf(Compiled), 1);
}

TEST_F(CompileThread, AFailedCompileLeavesTheSetInForce) {
  Compiler->Start();
  HandlePost(1);
  JoinWorker();
  const std::string installed = Folder.Read("base/qev.algorithms");
  Folder.Write("base/algorithms/actions/main/40001.qev", "$m\r\nsay.text(;");
  Compiler->Start();
  JoinWorker();
  EXPECT_EQ(Compiler->Publishes(), 1);
  EXPECT_TRUE(CommandState.AlgorithmsReady);
  EXPECT_TRUE(Press(40001));
  EXPECT_EQ(Said, (std::vector<std::string>{"old"}));
  EXPECT_EQ(Folder.Read("base/qev.algorithms"), installed);
  EXPECT_EQ(CountOf(Compiled), 1);
}

TEST_F(CompileThread, UnloadDuringACompileJoinsTheWorkerAndPublishesNothing) {
  CloseGate();
  Compiler->Start();
  WaitForBuilds(1);
  std::thread opener([this] {
    // Lets the build go on only once the unload has begun.
    while (!Compiler->Closing()) {
      std::this_thread::yield();
    }
    Release();
  });
  Compiler->Shutdown();
  opener.join();
  EXPECT_FALSE(Compiler->Running());
  EXPECT_EQ(Compiler->Publishes(), 0);
  EXPECT_EQ(CountOf(Posts), 0);
  EXPECT_FALSE(CommandState.AlgorithmsReady);
}

TEST_F(CompileThread, AnOpenDialogHoldsTheBuildBackUntilItCloses) {
  Compiler->SetDialogActive(true);
  Compiler->Start();
  for (int i = 0; i < 20; ++i) {
    Sim.Clock().Advance(std::chrono::milliseconds(50));
    std::this_thread::yield();
  }
  EXPECT_EQ(BuildCount(), 0);
  Compiler->SetDialogActive(false);
  const platform::TimePoint closed = Sim.Clock().Now();
  Sim.Clock().Advance(std::chrono::milliseconds(100));
  WaitForBuilds(1);
  EXPECT_LE(BuildStarted - closed, std::chrono::milliseconds(100));
  HandlePost(1);
  JoinWorker();

  // Unload while the worker waits for a dialog: nothing is built.
  Compiler->SetDialogActive(true);
  Compiler->Start();
  Compiler->Shutdown();
  EXPECT_EQ(BuildCount(), 1);
}

} // namespace
} // namespace qev::ext::testing
