# Tests that the run under Wine leaves out (label linux_only), each because it needs a program
# that only the Linux machine has. Everything else runs on both systems.
set(QEV_LINUX_ONLY_TESTS
  # The oracle is the openssl command; the Windows side's equality with it is shown by the
  # pinned sealed text, which both systems check.
  FuncsCrypto.EncryptionMatchesTheOpensslTool
)
