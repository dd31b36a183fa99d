// The one source of the precompiled GoogleTest header that every test target reuses.
