// The serving side counts what a completed step asked for; the change reaches every window,
// the asker's too, as the serving side's own step.
TallyCount();
