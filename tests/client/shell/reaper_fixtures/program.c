/* A program that does nothing: what matters is its image's machine and version resource. */
int main(void) {
  return 0;
}
