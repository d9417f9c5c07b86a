// The unit the test programs' precompiled headers are made from (tests/CMakeLists.txt).
int main() { return 0; }
