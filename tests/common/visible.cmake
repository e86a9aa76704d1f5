# visible(TEXT OUT): TEXT with its blanks and line ends made visible, as
# the tests show bytes everywhere: a space as "·", TAB CR LF as {TAB} {CR}
# {LF}.  So a message that quotes a text of the rules file shows what a
# squeezed or reflowed copy of it would hide.
function(visible text out)
    string(REPLACE " " "·" text "${text}")
    string(REPLACE "\t" "{TAB}" text "${text}")
    string(REPLACE "\r" "{CR}" text "${text}")
    string(REPLACE "\n" "{LF}" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()
