RaceAdd.OnChangeQuery := @RaceAddQuery;
