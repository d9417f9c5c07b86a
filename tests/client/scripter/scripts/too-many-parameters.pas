// A routine takes at most 30 parameters.
procedure Wide(p0: integer; p1: integer; p2: integer; p3: integer; p4: integer; p5: integer; p6: integer; p7: integer; p8: integer; p9: integer; p10: integer; p11: integer; p12: integer; p13: integer; p14: integer; p15: integer; p16: integer; p17: integer; p18: integer; p19: integer; p20: integer; p21: integer; p22: integer; p23: integer; p24: integer; p25: integer; p26: integer; p27: integer; p28: integer; p29: integer; p30: integer);
begin
end;
// expect error: Too many parameters at line 2
