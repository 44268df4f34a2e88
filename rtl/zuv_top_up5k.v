// The processor on an iCE40 UP5K (SG48 package). Pin names are those of boards/*.pcf.
//
// Clock: with USE_PLL = 1 (the default) the board's 12 MHz oscillator feeds the PLL, which
// runs at 24.75 MHz and hands out half of it, 12.375 MHz, as the system clock: the codecs'
// master clock at 256 fs, so fs = 48.34 kHz (the nearest the PLL gets to 12.288 MHz from 12
// MHz). With USE_PLL = 0, clk_in must be a 12.288 MHz oscillator and drives everything
// directly (fs = 48 kHz). CLK_HZ must name the resulting system clock; the UART divider is
// derived from it.
//
// Reset: held for 2^16 clocks after configuration (and while the PLL is not locked), and
// while the button (active low) is pressed. led_mute_n lights while the output is muted.
module zuv_top_up5k #(
    parameter integer USE_PLL = 1,
    parameter integer CLK_HZ  = 12375000,
    parameter integer BAUD    = 115200
) (
    input  wire       clk_in,
    input  wire       btn_n,
    input  wire       uart_rx,
    output wire [3:0] codec_ctl,
    output wire       i2s_mclk,
    output wire       i2s_bclk,
    output wire       i2s_lrclk,
    input  wire       i2s_sdin,
    output wire       i2s_sdout,
    output wire       led_mute_n
);
    wire clk;
    wire locked;

    generate
        if (USE_PLL != 0) begin : g_pll
            SB_PLL40_2F_PAD #(
                .FEEDBACK_PATH("SIMPLE"),
                .DIVR(4'b0000),         // 12 MHz at the phase detector
                .DIVF(7'b1000001),      // VCO 12 * 66 = 792 MHz
                .DIVQ(3'b101),          // 792 / 32 = 24.75 MHz
                .FILTER_RANGE(3'b001),
                .PLLOUT_SELECT_PORTA("GENCLK"),
                .PLLOUT_SELECT_PORTB("GENCLK_HALF")
            ) u_pll (
                .PACKAGEPIN(clk_in),
                .PLLOUTGLOBALB(clk),
                .RESETB(1'b1),
                .BYPASS(1'b0),
                .LOCK(locked)
            );
        end else begin : g_direct
            assign clk = clk_in;
            assign locked = 1'b1;
        end
    endgenerate

    // Power-on and button reset, synchronous to clk.
    reg [16:0] hold = 17'd0;
    reg [1:0]  btn_sync = 2'b00;
    reg        rst = 1'b1;
    always @(posedge clk) begin
        btn_sync <= {btn_sync[0], btn_n};
        if (!locked || !btn_sync[1])
            hold <= 17'd0;
        else if (!hold[16])
            hold <= hold + 17'd1;
        rst <= !hold[16];
    end

    // Only the mute bit of the debug port and none of the codec steps are used on the board.
    /* verilator lint_off UNUSEDSIGNAL */
    wire [31:0] mute_word;
    wire        codec_step;
    /* verilator lint_on UNUSEDSIGNAL */
    zuv_core #(.CLK_HZ(CLK_HZ), .BAUD(BAUD)) u_core (
        .clk(clk), .rst(rst), .uart_rx(uart_rx),
        .codec_ctl(codec_ctl), .codec_step(codec_step),
        .i2s_mclk(i2s_mclk), .i2s_bclk(i2s_bclk), .i2s_lrclk(i2s_lrclk),
        .i2s_sdin(i2s_sdin), .i2s_sdout(i2s_sdout),
        .dbg_sel(8'h18), .dbg_word(mute_word));

    reg led = 1'b1;
    always @(posedge clk)
        led <= !mute_word[0];
    assign led_mute_n = led;
endmodule
