// The board's heartbeat LED (led high = lit), so that a running design looks alive and a dead
// one does not. Its pattern, with a period of one second from the end of the reset:
//   - waiting for the audio clocks (clocks_running low): lit for half of every second;
//   - audio clocks running: a short flash, lit for the first eighth of every second;
//   - for 40 ms after a unit arrives (unit changes), the other way round (so traffic flickers);
//   - for 2 s after a framing error (error changes): a fast blink, 1/16 s on, 1/16 s off.
// The later rule wins. unit and error are the lowest bits of the counters of those events. The
// LED is dark while rst is high.
module zuv_heartbeat #(
    parameter integer CLK_HZ = 12288000
) (
    input  wire clk,
    input  wire rst,
    input  wire clocks_running,
    input  wire unit,
    input  wire error,
    output reg  led
);
    localparam [31:0] SECOND_32 = CLK_HZ - 1;
    localparam [31:0] HALF_32 = CLK_HZ / 2;
    localparam [31:0] EIGHTH_32 = CLK_HZ / 8;
    localparam [31:0] WINK_32 = CLK_HZ / 25;
    localparam [31:0] ALARM_32 = 2 * CLK_HZ;
    localparam [31:0] FLICK_32 = CLK_HZ / 16 - 1;
    // 26 bits hold two seconds up to 33 MHz.
    localparam [25:0] SECOND = SECOND_32[25:0];
    localparam [25:0] HALF = HALF_32[25:0];
    localparam [25:0] EIGHTH = EIGHTH_32[25:0];
    localparam [25:0] WINK = WINK_32[25:0];
    localparam [25:0] ALARM = ALARM_32[25:0];
    localparam [25:0] FLICK = FLICK_32[25:0];

    reg [25:0] beat;   // clocks into the second
    reg [25:0] wink;   // clocks of the unit's wink left
    reg [25:0] alarm;  // clocks of the framing error's blink left
    reg [25:0] flick;  // clocks into the blink's half period
    reg        flash;  // the blink's level
    reg        unit_last, error_last;

    wire base = clocks_running ? beat < EIGHTH : beat < HALF;

    always @(posedge clk) begin
        if (rst) begin
            beat <= 26'd0;
            wink <= 26'd0;
            alarm <= 26'd0;
            flick <= 26'd0;
            flash <= 1'b0;
            unit_last <= unit;
            error_last <= error;
            led <= 1'b0;
        end else begin
            unit_last <= unit;
            error_last <= error;
            beat <= beat == SECOND ? 26'd0 : beat + 26'd1;
            if (unit != unit_last)
                wink <= WINK;
            else if (wink != 26'd0)
                wink <= wink - 26'd1;
            if (error != error_last) begin
                alarm <= ALARM;
                flick <= 26'd0;
                flash <= 1'b1;
            end else if (alarm != 26'd0) begin
                alarm <= alarm - 26'd1;
                if (flick == FLICK) begin
                    flick <= 26'd0;
                    flash <= !flash;
                end else
                    flick <= flick + 26'd1;
            end
            led <= alarm != 26'd0 ? flash : wink != 26'd0 ? !base : base;
        end
    end
endmodule
