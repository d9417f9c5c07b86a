control.onStart := @PileStart;
control.onBot := @PileBot;
