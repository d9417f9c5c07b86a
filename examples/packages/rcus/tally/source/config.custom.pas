// The tally every window of the room shows, and what a participant asks of it. Participants of a
// custom room are not known to one another: a change one of them sends reaches the others only
// as a step of the serving side's, so a participant asks (one more, or start over) and the
// serving side counts. The tally itself is written by the serving side alone (a custom parameter
// is the manager's unless the room gives it a query of its own; the serving side's own steps are
// trusted).
self.addglobalparam('count', cpInt, 0);
TallyAsk := self.addglobalparam('ask', cpInt, 0);
TallyAsk.OnChangeQuery := @TallyAskQuery;
