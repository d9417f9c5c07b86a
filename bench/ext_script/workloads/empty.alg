// An empty program: the cost of starting, compiling and running nothing.
{
  say.text("0");
}
