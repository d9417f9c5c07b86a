-- An empty program: the cost of starting, compiling and running nothing.
print("0")
