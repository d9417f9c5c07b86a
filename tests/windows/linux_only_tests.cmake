# Tests that the run under Wine leaves out (through each test program's GoogleTest filter), each
# because it needs a program or a file-system property that only the Linux machine has.
# Everything else runs on both systems.
set(QEV_LINUX_ONLY_TESTS
  # The oracle is the openssl command; the Windows side's equality with it is shown by the
  # pinned sealed text, which both systems check.
  FuncsCrypto.EncryptionMatchesTheOpensslTool
  # The program run is a /bin/sh script.
  SystemTest.OpenFileRunsTheProgramItselfWhenNoRunnerIsSetAndWaitsForItsEnd
  # sh, pwd, head and sleep are the programs run, and /proc shows the child's open files; the
  # same behaviours are checked on Windows with a child of our own (WindowsProcesses).
  Processes.ExitCodeOutputAndErrorOfEndedPrograms
  Processes.ArgumentsReachTheProgramUnchanged
  Processes.TheChildRunsInTheWorkingFolder
  Processes.OutputLargerThanAPipeIsCollectedWhole
  Processes.ARunningChildIsReportedKilledAndThenGivesItsStatus
  Processes.RunningPastTheBoundKillsTheChild
  Processes.TheHostsOpenFilesAreNotInherited
  # Two names that differ only in case ("configurations" and "Configurations", "local" and
  # "Local", "logs" and "Logs") are one folder on Windows.
  FilesTest.DeleteFolderKeepsOnlyTheTopLevelKeepName
  FuncsFiles.DeleteSubfoldersNamedDeletesAtAnyDepthButNeverBelowADeletedOne
  FuncsZip.PackAlgorithmsLeavesOutLocalAndGeneratedFiles
  # Wine cannot make symbolic links.
  FilesTest.DeleteFolderRemovesLinksButNotWhatTheyPointTo
  FuncsFiles.DeleteFolderRemovesLinksWithoutFollowingThem
  # They find qev-sim and the extension's .so beside the program through /proc.
  QevSimProjectTest.*
  # The LilyPond program is the Linux machine's own (/usr/bin).
  BuiltinCommands.ANewLilypondItemTakesTheEditCursorTheSelectionAndTheTakeText
  # The outside chess engines the move counts are compared with, and the computer's endgames
  # played against, are the Linux machine's own programs, run through /bin/sh (and named pipes).
  Positions/ChessPerft.CountsEqualTheOutsideEngines/*
  ChessEngineTest.PositionsReadBackAfterRandomGamesHaveTheOutsideEnginesMoves
  ChessSearchEndgame.MatesAgainstStockfishsDefence
  # Pictures with text: cairo draws glyphs through FreeType here and through the system's font
  # machinery on Windows, so their pixels differ; the pictures without text are compared on both.
  Cards.ThePileShowsItsCountEdgesAndTopCardPixelForPixel
  BoardPanelTest.TheBoardLooksTheSameAtEachRotation
  CardTables.FourPlayersTablesLookTheSameInLandscapeAndTurnedToPortraitPixelForPixel
  # Node runs the translated programs.
  Programs/Translation.NodePrintsWhatTheInterpreterPrints/Precedence
  Programs/Translation.NodePrintsWhatTheInterpreterPrints/Loops
  Programs/Translation.NodePrintsWhatTheInterpreterPrints/Texts
  Programs/Translation.NodePrintsWhatTheInterpreterPrints/Routines
  Programs/Translation.NodePrintsWhatTheInterpreterPrints/Exceptions
)
