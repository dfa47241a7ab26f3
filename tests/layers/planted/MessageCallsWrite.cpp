// Planted in the message folder's library: a call into the writing folder, a rank above it.
bool PostArticleEnabled(int state, int subState);

bool PlantedChatCanPost() { return PostArticleEnabled(0, 0); }
