// Only an object can be raised.
raise 'text';
// expect error: Object instance expected
