// Read as main.pas: the store names texts in lower case.
