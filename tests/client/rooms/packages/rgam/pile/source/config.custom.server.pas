PileTake.OnChangeQuery := @PileTakeQuery;
