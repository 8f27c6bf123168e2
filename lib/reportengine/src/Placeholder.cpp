// The report engine is being built.
