namespace zeb2 { int tmp_placeholder = 0; }
