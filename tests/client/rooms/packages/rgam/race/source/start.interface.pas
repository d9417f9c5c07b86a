note('race started');
