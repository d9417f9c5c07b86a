var PileTake: TConfigParam;

const PileStones = 7;
