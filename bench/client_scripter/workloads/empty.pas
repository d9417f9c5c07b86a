// An empty program: the cost of starting, compiling and running nothing.
console.log('0');
