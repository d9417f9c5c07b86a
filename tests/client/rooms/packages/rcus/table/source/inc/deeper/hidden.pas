// In a subfolder of inc: never read.
