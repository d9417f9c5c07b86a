// The move's parameter, kept for the serving side's configuration to give it its query.
var PileTake: TConfigParam;

const PileStones = 7;
