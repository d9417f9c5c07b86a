// The player plays by the keys of the numbers.
self.onShortCut := @RaceKey;
