// Each window of the package notes that its program ran.
note('den runs');
