#pragma once
// Registers the InterBase layer's component classes (TIBDatabase, TIBTransaction, TIBTable) in
// the class registry, so that a module description can name them.

void registerIbClasses();
