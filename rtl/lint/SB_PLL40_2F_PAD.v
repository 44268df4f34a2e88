// Port list of the iCE40 PLL primitive that zuv_top_up5k instantiates, so that the top can be
// linted on its own. Lint only: synthesis maps the instance to the device's own PLL.
/* verilator lint_off UNUSEDSIGNAL */
/* verilator lint_off UNUSEDPARAM */
module SB_PLL40_2F_PAD #(
    parameter FEEDBACK_PATH = "SIMPLE",
    parameter [3:0] DIVR = 4'b0000,
    parameter [6:0] DIVF = 7'b0000000,
    parameter [2:0] DIVQ = 3'b000,
    parameter [2:0] FILTER_RANGE = 3'b000,
    parameter PLLOUT_SELECT_PORTA = "GENCLK",
    parameter PLLOUT_SELECT_PORTB = "GENCLK"
) (
    input  wire PACKAGEPIN,
    output wire PLLOUTGLOBALB,
    input  wire RESETB,
    input  wire BYPASS,
    output wire LOCK
);
    assign PLLOUTGLOBALB = PACKAGEPIN;
    assign LOCK = RESETB;
endmodule
/* verilator lint_on UNUSEDPARAM */
/* verilator lint_on UNUSEDSIGNAL */
