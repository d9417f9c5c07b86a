// Each window of the package notes that its program ran.
note('run');
