// I2S master towards both codecs: BCLK = clk / 4 (64 fs), LRCLK = clk / 256 (fs), low = left.
// Standard I2S format: 32 BCLKs per channel, MSB first, 24 data bits starting one BCLK
// after each LRCLK transition, then 7 zero bits. BCLK, LRCLK and SDOUT change on BCLK's
// falling edge; SDIN is sampled on BCLK's rising edge. A frame starts when LRCLK falls.
//
// While rst is high BCLK and LRCLK are high; the first clock edge after it makes LRCLK fall
// and starts frame 0. frame_start is high during the last clock of every frame that has been
// received in full (not before frame 0 has ended); in_left/in_right hold that frame's samples
// then. On the edge where LRCLK falls the words out_left/out_right are taken for the frame
// that begins.
module zuv_i2s (
    input  wire        clk,
    input  wire        rst,
    input  wire        sdin,
    input  wire [23:0] out_left,
    input  wire [23:0] out_right,
    output wire        bclk,
    output wire        lrclk,
    output reg         sdout,
    output reg         frame_start,
    output reg  [23:0] in_left,
    output reg  [23:0] in_right
);
    reg  [7:0]  phase;  // clock within the frame; bit 1 is BCLK, bit 7 is LRCLK
    reg  [47:0] shift;  // left then right word being sent
    wire [7:0]  next = phase + 8'd1;
    wire [4:0]  slot = phase[6:2];
    wire [4:0]  next_slot = next[6:2];
    wire        data_slot = slot >= 5'd1 && slot <= 5'd24;
    wire        next_data_slot = next_slot >= 5'd1 && next_slot <= 5'd24;

    assign bclk = phase[1];
    assign lrclk = phase[7];

    always @(posedge clk) begin
        if (rst) begin
            phase <= 8'hFF;
            shift <= 48'd0;
            sdout <= 1'b0;
            frame_start <= 1'b0;
            in_left <= 24'd0;
            in_right <= 24'd0;
        end else begin
            phase <= next;
            frame_start <= phase == 8'hFE;
            if (phase[1:0] == 2'd1 && data_slot) begin
                // BCLK rises at this edge
                if (phase[7]) in_right <= {in_right[22:0], sdin};
                else in_left <= {in_left[22:0], sdin};
            end
            if (phase[1:0] == 2'd3) begin
                // BCLK falls at this edge
                if (phase == 8'hFF) begin
                    shift <= {out_left, out_right};
                    sdout <= 1'b0;
                end else if (next_data_slot) begin
                    sdout <= shift[47];
                    shift <= {shift[46:0], 1'b0};
                end else
                    sdout <= 1'b0;
            end
        end
    end
endmodule
