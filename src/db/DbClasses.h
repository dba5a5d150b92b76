#pragma once
// Registers the data layer's component classes (TDataSource) in the class registry, so that a
// module description can name them. Called by the application before any module is created.

void registerDbClasses();
