// break outside any loop is refused before the script runs anything.
console.log('runs');
break;
// expect error: BREAK/CONTINUE should be used inside loop only
