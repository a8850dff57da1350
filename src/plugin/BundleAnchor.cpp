// A plug-in module is assembled from the framework's libraries and one embedded definition;
// this translation unit only gives the module target a source of its own.
