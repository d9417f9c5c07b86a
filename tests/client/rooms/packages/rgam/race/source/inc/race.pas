// The move's parameter, kept for the serving side's configuration to give it its query.
var RaceAdd: TConfigParam;

const RaceGoal = 10;
