// Gives every library one object file, so a folder can be built before it has sources.
