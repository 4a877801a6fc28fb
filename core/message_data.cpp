// The program's own message table, embedded as text at build time.
asm(".section .rodata\n"
    ".global vx_messages_tsv\n"
    ".type vx_messages_tsv, @object\n"
    "vx_messages_tsv:\n"
    ".incbin \"" VX_MESSAGES_TSV "\"\n"
    ".byte 0\n"
    ".previous\n");
