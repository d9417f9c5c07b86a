// The Ansi routines and the toupper/tolower members map every letter Unicode maps (Cyrillic,
// Greek, accented Latin), the same in every user locale, a letter for a letter (ß has no capital
// of its own and stays); SameText and CompareText stay ASCII-only.
console.log(AnsiUpperCase('привет äöü'), AnsiLowerCase('ПРИВЕТ ÄÖÜ'));
console.log(AnsiUpperCase('αβγ δέ ωμέγα'), AnsiLowerCase('ΑΒΓ ΔΈ'), AnsiUpperCase('grüße aus köln'));
console.log(AnsiUpperCase('istanbul'), AnsiLowerCase('ISTANBUL'));
s := 'Straße Ёлка ÉCOLE';
console.log(s.toupper, s.tolower, s);
console.log(AnsiSameText('ПРИВЕТ', 'привет'), AnsiSameText('Äpfel', 'äPFEL'), AnsiSameText('Ωμέγα', 'ΩΜΈΓΑ'), AnsiSameText('ä', 'a'));
console.log(SameText('ПРИВЕТ', 'привет'), SameText('ABC', 'abc'), CompareText('Ä', 'ä') <> 0, CompareText('ABC', 'abd'));
// expect: ПРИВЕТ ÄÖÜ привет äöü
// expect: ΑΒΓ ΔΈ ΩΜΈΓΑ αβγ δέ GRÜßE AUS KÖLN
// expect: ISTANBUL istanbul
// expect: STRAßE ЁЛКА ÉCOLE straße ёлка école Straße Ёлка ÉCOLE
// expect: True True True False
// expect: False True True -1
