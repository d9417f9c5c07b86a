// Reads and changes settings through the script classes: conf is the application settings,
// room the settings store of a game room whose synchronisation steps the host records.
var p, s, x, n, steps, changes;
// Sections by name: only when they exist; get makes them.
console.log(conf.init.volume, conf.init.Volume);
// expect: 3 3
conf.init.volume := 5;
p := conf.init._volume;
console.log(p.Name, p.val, p.oldval, p.reaval);
// expect: volume 5 3 5
p.val := 8;
console.log(conf.init.get('volume').val, p.inc, p.dec(3));
// expect: 8 9 6
console.log(conf.init.paramexists('volume'), conf.init.paramexists('nothing'));
// expect: True False
s := conf.get('extra');
console.log(s.Name, s.Count);
// expect: extra 0

// A section or parameter named like a member hides it.
console.log(conf.save.count);
// expect: 1
console.log(conf.hidden.get);
// expect: got

// Enumerations: inc wraps and answers the value; the display text is the name.
x := conf.init._colour;
x.addenums(['Red', 'Green', 'Blue']);
console.log(x.inc, x.formattedvalue, x.inc(2), x.formattedvalue(-1));
// expect: 1 green 0 red

// Registered by scripts: not general; game data is required for its types.
x := s.addlocalparam('x', cpSet, 5);
console.log(x.General, x.val, x.ParamType = cpSet);
// expect: False 5 True
try
  s.addlocalparam('y', cpCard);
except
  console.log(Copy(ExceptionMessage(), 1, 56));
end;
// expect: Register exData param: TCustomExData parameter required!
try
  s.get('missing');
except
  console.log(Copy(ExceptionMessage(), 1, 36));
end;
// expect: missing: parameter don't registered!

// A step-synchronised parameter serialises its counter before its value.
n := s.addglobalparam('n', cpInt, 7);
n.stepsynch;
n.inc;
n.dec;
console.log(n.serialize);
// expect: 3/7

// Serialize writes the changed values and clears their marks.
console.log(conf.serialize <> '', conf.serialize = '');
// expect: True True
n.changed := true;
console.log(n.unserialize('9/4'), n.val, changes);
// expect: True 4 1

// Synchronisation modes as a set of ordinals (0 developer, 1 serialize, 2 unserialize): a
// parameter only taken from the service is not written; with both modes back it is again.
conf.resetchanged;
console.log(n.paramSynchModes);
// expect: 6
n.paramSynchModes := [2];
n.val := 11;
console.log(n.paramSynchModes, n.changed, conf.serialize = '');
// expect: 4 True True
n.paramSynchModes := 6;
n.val := 12;
console.log(n.paramSynchModes, conf.serialize <> '');
// expect: 6 True
n.paramSynchModes := [0, 1, 9];
console.log(n.paramSynchModes);
// expect: 3

// Enumeration names as set texts and positions; the change query's window closes with Done.
p := conf.init._colour;
console.log(p.SetToText(5), p.SetFromText('{green, nothing}'), p.EnumIndexOf('BLUE'));
// expect: {red,blue} 2 2
p.Done;
x := p.availableChangeQueryEvent;
p.availableChangeQueryEvent := true;
console.log(x, p.availableChangeQueryEvent, p.changeEventLater);
// expect: False True False

// Values by name, the parameter list, and clearing all parameters or all but some.
s := conf.init;
s.pSetParamValue(' Volume', 2);
x := s.paramlist;
console.log(s.pGetParamValue('volume'), x.Count, x[1], x.Objects[1] = p, s.isEditable);
// expect: 2 2 colour True True
try
  s.pSetParamValue('nothing', 1);
except
  console.log(Copy(ExceptionMessage(), 1, 36));
end;
// expect: nothing: parameter don't registered!
conf.hidden.Clear;
conf.get('more').addlocalparam('a', cpInt, 1);
conf.more.addlocalparam('b', cpInt, 2);
conf.more.Clear(['B']);
console.log(conf.hidden.Count, conf.more.paramexists('a'), conf.more.paramexists('b'));
// expect: 0 False True

// Back to the defaults, all but the names given (trimmed, in any case, a list or one name).
s := conf.init;
s.volume := 6;
s.colour := 2;
s.ResetToDefaultValues([' VOLUME']);
console.log(s.volume, s.colour, s._colour.changed);
// expect: 6 0 False
s.colour := 1;
s.ResetToDefaultValues('Colour');
console.log(s.volume, s.colour);
// expect: 3 1
s.ResetToDefaultValues;
console.log(s.volume, s.colour);
// expect: 3 0

// In a game room a call is a synchronisation step; an assignment is not.
room.main.score(4);
room.main.score(6, true);
room.main.score := 7;
console.log(room.main.score, steps);
// expect: 7 prepare,done false,prepare,done true
room.main.score('many');
console.log(room.main.score, steps);
// expect: 7 prepare,done false,prepare,done true,prepare,cancel
