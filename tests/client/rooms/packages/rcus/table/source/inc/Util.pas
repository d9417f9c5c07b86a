// Read as inc/util.pas.
