// In a subfolder of source: never read.
