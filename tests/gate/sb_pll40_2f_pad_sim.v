// A running model of the iCE40 PLL for clock-by-clock simulation of the board top (Yosys' own
// model of it is empty). Its output clock is the input clock itself: a cycle simulation counts
// clocks, not nanoseconds. LOCK is low from power-on for LOCK_CLOCKS input clocks, then high, as
// a PLL that takes a while to settle; it drops while RESETB is low.
/* verilator lint_off UNUSEDSIGNAL */
/* verilator lint_off UNUSEDPARAM */
module SB_PLL40_2F_PAD #(
    parameter FEEDBACK_PATH = "SIMPLE",
    parameter DELAY_ADJUSTMENT_MODE_FEEDBACK = "FIXED",
    parameter DELAY_ADJUSTMENT_MODE_RELATIVE = "FIXED",
    parameter SHIFTREG_DIV_MODE = 2'b00,
    parameter FDA_FEEDBACK = 4'b0000,
    parameter FDA_RELATIVE = 4'b0000,
    parameter PLLOUT_SELECT_PORTA = "GENCLK",
    parameter PLLOUT_SELECT_PORTB = "GENCLK",
    parameter DIVR = 4'b0000,
    parameter DIVF = 7'b0000000,
    parameter DIVQ = 3'b000,
    parameter FILTER_RANGE = 3'b000,
    parameter ENABLE_ICEGATE_PORTA = 1'b0,
    parameter ENABLE_ICEGATE_PORTB = 1'b0,
    parameter TEST_MODE = 1'b0,
    parameter EXTERNAL_DIVIDE_FACTOR = 1,
    parameter integer LOCK_CLOCKS = 40
) (
    input  wire       PACKAGEPIN,
    output wire       PLLOUTCOREA,
    output wire       PLLOUTGLOBALA,
    output wire       PLLOUTCOREB,
    output wire       PLLOUTGLOBALB,
    input  wire       EXTFEEDBACK,
    input  wire [7:0] DYNAMICDELAY,
    output wire       LOCK,
    input  wire       BYPASS,
    input  wire       RESETB,
    input  wire       LATCHINPUTVALUE,
    output wire       SDO,
    input  wire       SDI,
    input  wire       SCLK
);
    reg [7:0] settle = 8'd0;
    always @(posedge PACKAGEPIN)
        if (!RESETB)
            settle <= 8'd0;
        else if (settle != LOCK_CLOCKS[7:0])
            settle <= settle + 8'd1;
    assign LOCK = RESETB && settle == LOCK_CLOCKS[7:0];
    assign PLLOUTCOREA = PACKAGEPIN;
    assign PLLOUTGLOBALA = PACKAGEPIN;
    assign PLLOUTCOREB = PACKAGEPIN;
    assign PLLOUTGLOBALB = PACKAGEPIN;
    assign SDO = 1'b0;
endmodule
/* verilator lint_on UNUSEDPARAM */
/* verilator lint_on UNUSEDSIGNAL */
